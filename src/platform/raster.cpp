#include "platform/raster.h"

#include <algorithm>
#include <cstring>

namespace {

// Products of two coordinate spans need up to 66 bits.
__extension__ typedef __int128 wide;

// A line as steps along its longer ("major") axis. Step i (0..steps) lies at
// major = major0 + major_dir * i and minor = minor0 + minor_dir * q(i), where
// q(i) = floor((2 * i * rise + steps) / (2 * steps)): i * rise / steps rounded, halves away
// from the start point.
struct line_walk {
  bool steep;  // the major axis is y
  int64_t major0, minor0;
  int major_dir, minor_dir;
  int64_t steps, rise;
  int64_t first, last;  // the range of steps inside the target; empty when first > last
};

// Smallest i >= 0 with q(i) >= q (q >= 1, rise >= 1).
int64_t first_step_reaching(const line_walk& l, int64_t q) {
  wide numerator = static_cast<wide>(2) * l.steps * q - l.steps;
  wide denominator = static_cast<wide>(2) * l.rise;
  return static_cast<int64_t>((numerator + denominator - 1) / denominator);
}

// Largest i with q(i) <= q (q >= 0, rise >= 1).
int64_t last_step_within(const line_walk& l, int64_t q) {
  wide numerator = static_cast<wide>(2) * l.steps * (q + 1) - l.steps - 1;
  return static_cast<int64_t>(numerator / (static_cast<wide>(2) * l.rise));
}

// The steps i with lo <= start + dir * i <= hi, as a range [*from, *to].
void steps_within(int64_t start, int dir, int64_t lo, int64_t hi, int64_t* from, int64_t* to) {
  if (dir > 0) {
    *from = lo - start;
    *to = hi - start;
  } else {
    *from = start - hi;
    *to = start - lo;
  }
}

line_walk plan_line(int width, int height, int x1, int y1, int x2, int y2) {
  line_walk l{};
  int64_t dx = static_cast<int64_t>(x2) - x1;
  int64_t dy = static_cast<int64_t>(y2) - y1;
  int64_t adx = dx < 0 ? -dx : dx;
  int64_t ady = dy < 0 ? -dy : dy;
  l.steep = ady > adx;
  l.major0 = l.steep ? y1 : x1;
  l.minor0 = l.steep ? x1 : y1;
  l.major_dir = (l.steep ? dy : dx) < 0 ? -1 : 1;
  l.minor_dir = (l.steep ? dx : dy) < 0 ? -1 : 1;
  l.steps = l.steep ? ady : adx;
  l.rise = l.steep ? adx : ady;
  int64_t major_size = l.steep ? height : width;
  int64_t minor_size = l.steep ? width : height;

  l.first = 0;
  l.last = l.steps;
  if (major_size <= 0 || minor_size <= 0) {
    l.first = 1;
    l.last = 0;
    return l;
  }

  int64_t from, to;
  steps_within(l.major0, l.major_dir, 0, major_size - 1, &from, &to);
  l.first = std::max(l.first, from);
  l.last = std::min(l.last, to);

  // Offsets along the minor axis that stay inside, as a range of q.
  int64_t q_from, q_to;
  steps_within(l.minor0, l.minor_dir, 0, minor_size - 1, &q_from, &q_to);
  q_from = std::max<int64_t>(q_from, 0);
  q_to = std::min<int64_t>(q_to, l.rise);
  if (q_from > q_to) {
    l.first = 1;
    l.last = 0;
    return l;
  }
  if (l.rise > 0) {
    if (q_from > 0) l.first = std::max(l.first, first_step_reaching(l, q_from));
    l.last = std::min(l.last, last_step_within(l, q_to));
  }
  return l;
}

}  // namespace

bool raster_clip_box(int target_width, int target_height, int x, int y, int width, int height,
                     int* left, int* top, int* right, int* bottom) {
  if (width <= 0 || height <= 0) return false;
  // In 64 bits: x + width may pass the largest int.
  int64_t l = std::max<int64_t>(x, 0);
  int64_t t = std::max<int64_t>(y, 0);
  int64_t r = std::min<int64_t>(static_cast<int64_t>(x) + width, target_width);
  int64_t b = std::min<int64_t>(static_cast<int64_t>(y) + height, target_height);
  if (l >= r || t >= b) return false;
  *left = static_cast<int>(l);
  *top = static_cast<int>(t);
  *right = static_cast<int>(r);
  *bottom = static_cast<int>(b);
  return true;
}

void raster_box(const raster_target& target, int x, int y, int width, int height,
                uint32_t pixel) {
  int left, top, right, bottom;
  if (target.pixels == nullptr ||
      !raster_clip_box(target.width, target.height, x, y, width, height, &left, &top, &right,
                       &bottom))
    return;
  // The first row pixel by pixel, the others as copies of it: the library's block copy moves
  // far more bytes per instruction than a loop of single pixel stores, and clearing the whole
  // image once per graph is a large share of the drawing tests' time.
  uint32_t* first = target.pixels + static_cast<int64_t>(top) * target.stride + left;
  std::fill(first, first + (right - left), pixel);
  const size_t row_bytes = static_cast<size_t>(right - left) * sizeof(uint32_t);
  for (int64_t row = top + 1; row < bottom; ++row) {
    std::memcpy(target.pixels + row * target.stride + left, first, row_bytes);
  }
}

void raster_line(const raster_target& target, int x1, int y1, int x2, int y2, uint32_t pixel) {
  if (target.pixels == nullptr) return;
  line_walk l = plan_line(target.width, target.height, x1, y1, x2, y2);
  if (l.first > l.last) return;

  // The rounding numerator 2 * i * rise + steps, kept as a quotient q and a remainder r
  // modulo 2 * steps while i advances.
  int64_t two_steps = 2 * l.steps;
  int64_t q = 0, r = l.steps;
  if (l.rise > 0 && l.first > 0) {
    wide numerator = static_cast<wide>(2) * l.first * l.rise + l.steps;
    q = static_cast<int64_t>(numerator / two_steps);
    r = static_cast<int64_t>(numerator % two_steps);
  }

  // Every pixel from first to last is inside, so the walk needs no checks of its own.
  int64_t major_step = l.major_dir;
  int64_t minor_step = l.minor_dir;
  if (l.steep) {
    major_step *= target.stride;
  } else {
    minor_step *= target.stride;
  }
  int64_t major = l.major0 + l.major_dir * l.first;
  int64_t minor = l.minor0 + l.minor_dir * q;
  int64_t x = l.steep ? minor : major;
  int64_t y = l.steep ? major : minor;
  uint32_t* p = target.pixels + y * target.stride + x;
  int64_t two_rise = 2 * l.rise;
  for (int64_t left = l.last - l.first;; --left) {
    *p = pixel;
    if (left == 0) break;  // never step past the last pixel: it may be the image's last
    p += major_step;
    r += two_rise;
    if (r >= two_steps) {
      r -= two_steps;
      p += minor_step;
    }
  }
}

bool raster_clip_line(int width, int height, int x1, int y1, int x2, int y2, int* first_x,
                      int* first_y, int* last_x, int* last_y) {
  line_walk l = plan_line(width, height, x1, y1, x2, y2);
  if (l.first > l.last) return false;
  int64_t ends[2] = {l.first, l.last};
  int* xs[2] = {first_x, last_x};
  int* ys[2] = {first_y, last_y};
  for (int k = 0; k < 2; ++k) {
    int64_t i = ends[k];
    int64_t q = 0;
    if (l.rise > 0) {
      q = static_cast<int64_t>((static_cast<wide>(2) * i * l.rise + l.steps) /
                               (static_cast<wide>(2) * l.steps));
    }
    int64_t major = l.major0 + l.major_dir * i;
    int64_t minor = l.minor0 + l.minor_dir * q;
    *xs[k] = static_cast<int>(l.steep ? minor : major);
    *ys[k] = static_cast<int>(l.steep ? major : minor);
  }
  return true;
}
