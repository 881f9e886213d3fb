// Lines and boxes on an in-memory image of 32-bit pixels. The same code serves every platform,
// so a line drawn into the backbuffer has the same pixels wherever the program runs.
//
// Pixel values are written as given: the caller converts its colour into the image's pixel
// layout first.
#pragma once

#include <cstdint>

struct raster_target {
  uint32_t* pixels;  // row 0 first
  int width;
  int height;
  int stride;  // pixels from the start of one row to the start of the next
};

// Fills (x, y) to (x + width - 1, y + height - 1), as far as it lies inside the target.
// A width or height of 0 or less fills nothing.
void raster_box(const raster_target& target, int x, int y, int width, int height,
                uint32_t pixel);

// The part of the box (x, y, width, height) that lies inside a target_width x target_height
// target, as the columns left..right - 1 and rows top..bottom - 1. False when no pixel of it
// lies inside (a width or height of 0 or less included).
bool raster_clip_box(int target_width, int target_height, int x, int y, int width, int height,
                     int* left, int* top, int* right, int* bottom);

// A line one pixel wide from (x1, y1) to (x2, y2), both end points included; equal end points
// set one pixel. Along the longer axis every step sets one pixel; the offset along the shorter
// axis at step i is i * shorter / longer rounded to nearest, a half rounded away from the
// start point. Only pixels inside the target are set, and they are exactly the pixels of the
// whole line that fall inside: a line that leaves the target is not bent or shortened, it is
// cut. Work grows with the visible part only, so far-away end points cost nothing extra.
void raster_line(const raster_target& target, int x1, int y1, int x2, int y2, uint32_t pixel);

// The first and last pixel of raster_line's line that lie inside a width x height target,
// in the order from (x1, y1) to (x2, y2). False when no pixel of the line lies inside.
bool raster_clip_line(int width, int height, int x1, int y1, int x2, int y2, int* first_x,
                      int* first_y, int* last_x, int* last_y);
