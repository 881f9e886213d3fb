// A small program on the terminal layer for the layer's own tests: it takes the terminal,
// draws a known screen, then waits for a key (q ends it, w asks where the cursor is).
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/posix/terminal.h"

namespace {
void put(int col, int row, uint16_t attribute, const char* text) {
  terminal_move(col, row);
  terminal_set_attribute(attribute);
  terminal_write(text, std::strlen(text));
}
}  // namespace

int main() {
  terminal_attach(1, 0);
  terminal_take();
  terminal_clear();
  terminal_set_cursor(false, 0);
  terminal_set_auto_wrap(false);

  // One cell per console colour: foreground c on background 15 - c.
  for (int c = 0; c < 16; ++c) put(c, 0, static_cast<uint16_t>(c + 16 * (15 - c)), "#");
  put(0, 2, 7, "Grüße");
  // Past the right edge: the last column keeps the last character.
  int cols = 0, rows = 0;
  terminal_size(&cols, &rows);
  put(cols - 3, 3, 7, "ABCDEFGH");
  // A refused position leaves the output where it was.
  put(10, 5, 7, "x");
  bool refused = !terminal_move(cols, 5) && !terminal_move(-1, 5) && !terminal_move(0, rows);
  terminal_write(refused ? "y" : "n", 1);
  put(0, 6, 14, "ready");

  for (;;) {
    int key = terminal_read_byte(-1);
    if (key == TERMINAL_EOF || key == 'q') break;
    if (key == 'w') {
      int col = 0, row = 0;
      terminal_position(&col, &row);
      char text[32];
      std::snprintf(text, sizeof text, "at %d,%d", col, row);
      put(0, 7, 7, text);
    }
  }
  return 0;
}
