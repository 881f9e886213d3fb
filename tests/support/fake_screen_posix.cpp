// The fake program's screen in a terminal: the texts as cursor moves, written in one go.
#include <termios.h>
#include <unistd.h>

#include "fake_screen.h"

namespace {

std::string screen;

}  // namespace

void clear_screen() { screen += "\033[2J\033[?25l"; }

void at(int row, int col, const std::string& text) {
  screen += "\033[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H" + text;
}

void flush() {
  size_t done = 0;
  while (done < screen.size()) {
    ssize_t n = write(1, screen.data() + done, screen.size() - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  screen.clear();
}

void pause_ms(int ms) { usleep(useconds_t(ms) * 1000); }

// Reads keys without echo until one of ends arrives.
void wait_for_key(const std::string& ends) {
  termios saved{};
  tcgetattr(0, &saved);
  termios raw = saved;
  raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
  raw.c_iflag &= ~tcflag_t(ICRNL);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(0, TCSANOW, &raw);
  char c;
  while (read(0, &c, 1) == 1) {
    if (ends.empty() || ends.find(c) != std::string::npos) break;
  }
  tcsetattr(0, TCSANOW, &saved);
}

const bool can_start_itself = false;

int start_itself_and_hang(const std::string&) { return 67; }
