// The sine graph: one value per call, drawn as a line from the previous value, with the
// variant's action once the graph reaches the right edge.
#include <cmath>
#include <cstdint>

#include "drawing_benchmark/drawing_benchmark.h"
#include "platform/random.h"
#include "platform/window.h"

double graph_x = 0.0;
double graph_y = 0.0;
double graph_y_prev = 0.0;
double graph_angle = 0.0;

namespace {

constexpr double angle_step = 0.007847;
constexpr double amplitude = 180.0;
constexpr double noise_amplitude = 10.0;
constexpr double centre = 200.0;
constexpr double flip = 400.0;
constexpr double right_edge = 800.0;
constexpr uint32_t line_blue = 0xFF0000;  // packed with red in the low byte: pure blue
constexpr uint32_t white = rgb(255, 255, 255);

// Nearest integer, halves to the even neighbour. std::rint rounds in the current mode, which
// the program never changes from round-to-nearest-even; unlike nearbyint it is inlined, and
// four of these run for every value plotted.
inline int to_pixel(double v) { return static_cast<int>(std::rint(v)); }

// Three draws, taken blue first, then green, then red; argument evaluation order is
// unspecified, so each draw is its own statement.
inline uint32_t random_colour() {
  const int blue = random_int(0, 255);
  const int green = random_int(0, 255);
  const int red = random_int(0, 255);
  return rgb(red, green, blue);
}

}  // namespace

void plot_next_value(int variant) {
  graph_angle = graph_angle + angle_step;

  uint32_t colour;
  if (variant == 4) {
    // The sine term is rounded to a double before the factor is drawn and applied.
    const double s = std::sin(graph_angle) * noise_amplitude;
    const int f = random_int(5, 19);
    graph_y = s * static_cast<double>(f) + centre;
    colour = random_colour();
  } else {
    graph_y = std::sin(graph_angle) * amplitude + centre;
    colour = line_blue;
  }

  draw_line(to_pixel(graph_x - 1.0), to_pixel(flip - graph_y_prev), to_pixel(graph_x),
            to_pixel(flip - graph_y), colour);
  graph_y_prev = graph_y;

  // The test looks at the x just drawn, so the value at the right edge itself is plotted.
  if (graph_x < right_edge) {
    graph_x = graph_x + (variant == 3 ? 0.1 : 1.0);
    return;
  }
  graph_x = 0.0;
  if (variant == 1) {
    // Drawn straight into the window: clear it there; the backbuffer is not touched.
    draw_box(0, 0, 800, 400, white);
    return;
  }
  present_backbuffer();
  draw_box(0, 0, 800, 400, variant == 4 ? random_colour() : white);
}
