// Placeholder until the X11 window layer lands: no window can be opened.
#include "platform/window.h"

window* open_window(int, int, const char*, int) { return nullptr; }
void close_window(window*) {}
int poll_window_event() { return 0; }
bool create_status_bar(window*) { return false; }
void add_status_field(int) {}
void set_status_text(int, const char*) {}
void set_status_progress(int, int64_t) {}
image* create_image(int, int) { return nullptr; }
bool create_image_view(int, int, int, int, image*) { return false; }
void set_image_view(image*) {}
void start_drawing(image*) {}
void start_drawing(window*) {}
void stop_drawing() {}
void draw_box(int, int, int, int, uint32_t) {}
void draw_line(int, int, int, int, uint32_t) {}
void delay_ms(int64_t) {}
void release_window_system() {}
