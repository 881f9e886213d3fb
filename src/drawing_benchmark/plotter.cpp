// Placeholder until the plotter lands.
#include "drawing_benchmark/drawing_benchmark.h"

double graph_x = 0.0;
double graph_y = 0.0;
double graph_y_prev = 0.0;
double graph_angle = 0.0;

void plot_next_value(int) {}
