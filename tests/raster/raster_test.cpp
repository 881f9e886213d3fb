// The program's own line and box code on in-memory images: exact pixel sets, clipping at every
// edge, and nothing written outside the target (the target sits inside a larger guarded buffer,
// so a write past a row end or above the first row shows up as a changed guard pixel).
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "platform/raster.h"

namespace {

using pixel_set = std::set<std::pair<int, int>>;

constexpr uint32_t ink = 0x00123456;
constexpr uint32_t paper = 0xDEADBEEF;
constexpr uint32_t guard = 0xA5A5A5A5;

// A width x height target in the middle of a buffer with a guard frame of 3 pixels.
struct canvas {
  static constexpr int margin = 3;
  int width, height, full_width, full_height;
  std::vector<uint32_t> buffer;

  canvas(int w, int h)
      : width(w), height(h), full_width(w + 2 * margin), full_height(h + 2 * margin),
        buffer(static_cast<size_t>(full_width) * full_height, guard) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) at(x, y) = paper;
  }
  uint32_t& at(int x, int y) {
    return buffer[static_cast<size_t>(y + margin) * full_width + x + margin];
  }
  raster_target target() {
    return raster_target{&at(0, 0), width, height, full_width};
  }
  pixel_set inked() {
    pixel_set s;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (at(x, y) == ink) s.insert({x, y});
    return s;
  }
  // Pixels that are neither paper nor ink inside, or not guard outside.
  int stray_pixels() {
    int stray = 0;
    for (int y = -margin; y < height + margin; ++y)
      for (int x = -margin; x < width + margin; ++x) {
        uint32_t v = buffer[static_cast<size_t>(y + margin) * full_width + x + margin];
        bool inside = x >= 0 && y >= 0 && x < width && y < height;
        if (inside ? (v != paper && v != ink) : v != guard) ++stray;
      }
    return stray;
  }
};

__extension__ typedef __int128 wide;

// The line's pixels inside a width x height target, from its definition: along the longer
// axis one pixel per step; across it, step * rise / steps rounded with halves away from the
// start. Computed directly for every position of the longer axis that lies in the target, so
// it works for end points far outside, and shares nothing with the incremental walk.
pixel_set reference_line(int width, int height, int x1, int y1, int x2, int y2) {
  pixel_set s;
  wide dx = static_cast<wide>(x2) - x1, dy = static_cast<wide>(y2) - y1;
  wide adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  bool steep = ady > adx;
  wide steps = steep ? ady : adx, rise = steep ? adx : ady;
  int major_dir = (steep ? dy : dx) < 0 ? -1 : 1;
  int minor_dir = (steep ? dx : dy) < 0 ? -1 : 1;
  wide major0 = steep ? y1 : x1, minor0 = steep ? x1 : y1;
  int major_size = steep ? height : width;
  for (int m = 0; m < major_size; ++m) {
    wide i = (m - major0) * major_dir;
    if (i < 0 || i > steps) continue;
    wide q = steps == 0 ? 0 : (2 * i * rise + steps) / (2 * steps);
    wide minor = minor0 + minor_dir * q;
    int x = steep ? static_cast<int>(minor) : m;
    int y = steep ? m : static_cast<int>(minor);
    if (x >= 0 && y >= 0 && x < width && y < height) s.insert({x, y});
  }
  return s;
}

struct line_case {
  const char* name;
  int x1, y1, x2, y2;
};

std::ostream& operator<<(std::ostream& os, const line_case& c) {
  return os << c.name << " (" << c.x1 << "," << c.y1 << ")->(" << c.x2 << "," << c.y2 << ")";
}

// Cases the program depends on, with their pixels written out, on an 800 x 400 target like
// the backbuffer.
TEST(raster_line, named_cases_set_exactly_their_pixels) {
  struct named {
    line_case line;
    pixel_set expected;
  };
  const std::vector<named> cases = {
      {{"one pixel", 5, 7, 5, 7}, {{5, 7}}},
      {{"horizontal run 3..6 of row 10", 3, 10, 6, 10}, {{3, 10}, {4, 10}, {5, 10}, {6, 10}}},
      {{"same run drawn backwards", 6, 10, 3, 10}, {{3, 10}, {4, 10}, {5, 10}, {6, 10}}},
      // Half of this steep line lies in column -1; only its column-0 half may appear.
      {{"into column -1", -1, 210, 0, 200},
       {{0, 205}, {0, 204}, {0, 203}, {0, 202}, {0, 201}, {0, 200}}},
      {{"into column 800", 799, 200, 800, 201}, {{799, 200}}},
      {{"into row 400", 10, 399, 11, 400}, {{10, 399}}},
      {{"shallow, halves round away from the start", 0, 0, 4, 2},
       {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
      {{"diagonal", 797, 397, 799, 399}, {{797, 397}, {798, 398}, {799, 399}}},
  };
  for (const auto& c : cases) {
    canvas cv(800, 400);
    raster_line(cv.target(), c.line.x1, c.line.y1, c.line.x2, c.line.y2, ink);
    EXPECT_EQ(cv.inked(), c.expected) << c.line;
    EXPECT_EQ(cv.stray_pixels(), 0) << c.line;
  }
}

// Lines inside the target in all eight directions, steep and shallow: both end points set,
// one pixel per step along the longer axis, each pixel touching the one before.
TEST(raster_line, lines_in_every_direction_are_whole_and_connected) {
  const int cx = 32, cy = 32;
  const int spans[][2] = {{20, 7}, {7, 20}, {20, 20}, {20, 0}, {0, 20}, {13, 1}, {1, 13}, {9, 4}};
  const int signs[][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  for (const auto& span : spans) {
    for (const auto& sign : signs) {
      line_case c{"inside", cx, cy, cx + sign[0] * span[0], cy + sign[1] * span[1]};
      canvas cv(64, 64);
      raster_line(cv.target(), c.x1, c.y1, c.x2, c.y2, ink);
      pixel_set got = cv.inked();
      EXPECT_EQ(got, reference_line(64, 64, c.x1, c.y1, c.x2, c.y2)) << c;
      EXPECT_EQ(cv.stray_pixels(), 0) << c;
      EXPECT_TRUE(got.count({c.x1, c.y1})) << c << ": start point missing";
      EXPECT_TRUE(got.count({c.x2, c.y2})) << c << ": end point missing";
      size_t steps = static_cast<size_t>(std::max(span[0], span[1]));
      EXPECT_EQ(got.size(), steps + 1) << c;

      // Walk from the start: every next pixel is one of the 8 neighbours of the current one.
      pixel_set left = got;
      std::pair<int, int> at{c.x1, c.y1};
      left.erase(at);
      while (!left.empty()) {
        bool moved = false;
        for (int dy = -1; dy <= 1 && !moved; ++dy)
          for (int dx = -1; dx <= 1 && !moved; ++dx) {
            std::pair<int, int> next{at.first + dx, at.second + dy};
            if (left.erase(next)) {
              at = next;
              moved = true;
            }
          }
        ASSERT_TRUE(moved) << c << ": gap after (" << at.first << "," << at.second << ")";
      }
      EXPECT_EQ(at, std::make_pair(c.x2, c.y2)) << c << ": path does not end at the end point";
    }
  }
}

// Lines that leave a small target through every edge and corner, and lines from far away:
// exactly the in-target pixels of the whole line, nothing written outside.
TEST(raster_line, clipped_lines_keep_exactly_their_inside_pixels) {
  const int w = 40, h = 30;
  const std::vector<line_case> cases = {
      {"left edge, shallow", -15, 4, 20, 11},
      {"left edge, steep", -3, -20, 5, 40},
      {"right edge, shallow", 10, 3, 70, 25},
      {"right edge, steep", 37, 0, 45, 29},
      {"top edge", 5, -50, 33, 20},
      {"bottom edge", 30, 10, 12, 90},
      {"through two corners", -10, -10, 50, 50},
      {"through the other corners", 50, -11, -10, 41},
      {"misses the target", -10, 5, -1, 40},
      {"touches one corner pixel only", -1, 1, 1, -1},
      {"backwards through both sides", 60, 20, -25, 2},
      {"far horizontal", -2000000000, 5, 2000000000, 5},
      {"far vertical", 7, INT_MAX, 7, INT_MIN},
      {"far diagonal", INT_MIN, INT_MIN, INT_MAX, INT_MAX},
      {"far steep", 1, -1000000000, 30, 1000000000},
      {"far shallow", -1500000000, 2, 1700000000, 27},
      {"far, outside", INT_MIN, 100, INT_MAX, 200},
  };
  for (const auto& c : cases) {
    canvas cv(w, h);
    raster_line(cv.target(), c.x1, c.y1, c.x2, c.y2, ink);
    pixel_set expected = reference_line(w, h, c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(cv.inked(), expected) << c;
    EXPECT_EQ(cv.stray_pixels(), 0) << c;

    // The clipped end points are the first and last inside pixel along the line.
    int fx, fy, lx, ly;
    bool any = raster_clip_line(w, h, c.x1, c.y1, c.x2, c.y2, &fx, &fy, &lx, &ly);
    ASSERT_EQ(any, !expected.empty()) << c;
    if (!any) continue;
    EXPECT_TRUE(expected.count({fx, fy})) << c;
    EXPECT_TRUE(expected.count({lx, ly})) << c;
    // The first pixel is the one nearest to the start, the last the one nearest to the end.
    auto distance = [](int64_t ax, int64_t ay, int64_t bx, int64_t by) {
      return std::max(ax > bx ? ax - bx : bx - ax, ay > by ? ay - by : by - ay);
    };
    for (const auto& p : expected) {
      EXPECT_LE(distance(fx, fy, c.x1, c.y1), distance(p.first, p.second, c.x1, c.y1)) << c;
      EXPECT_LE(distance(lx, ly, c.x2, c.y2), distance(p.first, p.second, c.x2, c.y2)) << c;
    }
  }
}

TEST(raster_box, fills_exactly_the_part_inside) {
  struct box_case {
    const char* name;
    int x, y, width, height;
    int left, top, right, bottom;  // expected filled pixels, right and bottom exclusive
  };
  const int w = 40, h = 30;
  const std::vector<box_case> cases = {
      {"inside", 3, 4, 5, 6, 3, 4, 8, 10},
      {"whole target", 0, 0, 40, 30, 0, 0, 40, 30},
      {"one pixel", 39, 29, 1, 1, 39, 29, 40, 30},
      {"over the left and top edges", -5, -2, 10, 6, 0, 0, 5, 4},
      {"over the right and bottom edges", 35, 27, 10, 10, 35, 27, 40, 30},
      {"larger than the target", -100, -100, 1000, 1000, 0, 0, 40, 30},
      {"left of the target", -10, 0, 10, 30, 0, 0, 0, 0},
      {"below the target", 0, 30, 40, 5, 0, 0, 0, 0},
      {"zero width", 5, 5, 0, 5, 0, 0, 0, 0},
      {"negative height", 5, 5, 5, -3, 0, 0, 0, 0},
      {"end beyond the int range", INT_MAX - 5, 3, INT_MAX, 2, 0, 0, 0, 0},
      {"from far left to far right", INT_MIN / 2, 10, INT_MAX, 2, 0, 10, 40, 12},
      {"start and width both extreme", INT_MIN, 10, INT_MAX, 2, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    canvas cv(w, h);
    raster_box(cv.target(), c.x, c.y, c.width, c.height, ink);
    pixel_set expected;
    for (int y = c.top; y < c.bottom; ++y)
      for (int x = c.left; x < c.right; ++x) expected.insert({x, y});
    EXPECT_EQ(cv.inked(), expected) << c.name;
    EXPECT_EQ(cv.stray_pixels(), 0) << c.name;
  }
}

}  // namespace
