// Placeholder until the window lands: no window opens yet.
#include "drawing_benchmark/drawing_benchmark.h"

window* benchmark_window = nullptr;
image* backbuffer = nullptr;

bool open_benchmark_window() { return false; }
void present_backbuffer() {}
