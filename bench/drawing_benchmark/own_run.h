// drawing_benchmark's own sequencer, plotter and window layer, run one drawing test at a time
// for the drawing benchmarks of every platform. The benchmark stands in for the console: the
// running marker starts the test's stopwatch, and the last result of its finish stops it.
#pragma once

// Runs drawing test k (1 to 4) as the program runs it, on the window and backbuffer that
// open_benchmark_window set up, and returns its values per second over the time it ran.
double ours_values_per_second(int k);
