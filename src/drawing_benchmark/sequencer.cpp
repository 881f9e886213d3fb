// Placeholder until the sequencer lands.
#include "drawing_benchmark/drawing_benchmark.h"

int64_t test_state = 0;
int64_t test_started = 0;
int64_t values_total = 0;
int64_t values_this_second = 0;
int64_t test_start_ms = 0;
int64_t second_start_ms = 0;
int64_t wps_result[4] = {};
int64_t fps_result[4] = {};

void run_drawing_tests() {}
