// PNG charts on Windows: there is no rsvg-convert to rasterise the SVG, and the report refuses
// a .png before its runs (host.h); this says the same should a PNG be asked for anyway.
#include "chart.h"
#include "host.h"

namespace report {

std::string write_png_from_svg(const std::string&, const std::string&) {
  return host::png_refusal();
}

}  // namespace report
