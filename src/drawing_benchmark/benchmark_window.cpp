// The benchmark window: its set-up, and showing the backbuffer in it.
#include "platform/window.h"

#include "drawing_benchmark/drawing_benchmark.h"

window* benchmark_window = nullptr;
image* backbuffer = nullptr;

bool create_benchmark_status_bar(window* w) {
  if (!create_status_bar(w)) return false;
  add_status_field(350);
  add_status_field(100);
  add_status_field(150);
  add_status_field(200);
  set_status_text(0, "starte Tests...");
  set_status_progress(1, 0);
  set_status_text(2, "0 Werte/sek");
  set_status_text(3, "0 FPS");
  return true;
}

bool open_benchmark_window() {
  benchmark_window = open_window(800, 423, "Vantor 2D-Drawing-Test", WINDOW_FIXED_DIALOG);
  if (benchmark_window == nullptr) return false;

  create_benchmark_status_bar(benchmark_window);

  backbuffer = create_image(800, 400);
  create_image_view(0, 0, 800, 400, backbuffer);  // shows the still black image

  start_drawing(backbuffer);
  draw_box(0, 0, 800, 400, rgb(255, 255, 255));
  present_backbuffer();  // drawing stays begun on the backbuffer for the first test

  delay_ms(2000);
  return true;
}

void present_backbuffer() {
  stop_drawing();
  set_image_view(backbuffer);
  start_drawing(backbuffer);
}
