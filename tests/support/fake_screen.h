// Where the fake program (fake_benchmark.cpp) draws its screen and reads its keys: a terminal
// on Linux (fake_screen_posix.cpp), the console through the console API on Windows, as the
// Windows programs do (fake_screen_win32.cpp).
#pragma once

#include <string>

// Texts placed at a row and column (0-based), shown together by flush(); clear_screen() blanks
// the screen first and hides the cursor.
void clear_screen();
void at(int row, int col, const std::string& text);
void flush();

void pause_ms(int ms);

// Reads keys without echo until one of ends arrives (any key when ends is empty).
void wait_for_key(const std::string& ends);

// Whether the script's "parent" line can be played here: Windows only, where a session must end
// what its program started.
extern const bool can_start_itself;
// Starts this program again (for the script's next line), writes the child's process id to
// id_path and hangs; 67 when the child could not be started.
int start_itself_and_hang(const std::string& id_path);
