// The X11 window layer: the contract cases (window_contract.cpp) run against it in this
// process, on screens that keep an image in different ways, and the cases that only X11 has:
// the window manager's hints and frames, both name properties, the status bar the layer draws
// itself, and a lost X server. Looked at from a second connection as a user or a window
// manager would.
// GoogleTest before the X headers: Xlib's macros (None, Bool, Status) clash with its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "drawing_benchmark/drawing_benchmark.h"
#include "own_run.h"
#include "platform/posix/terminal.h"
#include "platform/window.h"
#include "platform/x11/window_state.h"
#include "window_contract.h"
#include "x_test_support.h"

namespace {

const char* const title = "Vantor 2D-Drawing-Test";
constexpr uint32_t face = colour_of(0xF0, 0xF0, 0xF0);

// The layer called directly. Its display is the one in DISPLAY, set for the driver's life.
class x11_driver : public window_driver {
 public:
  explicit x11_driver(const std::string& display) {
    const char* saved = std::getenv("DISPLAY");
    had_display_ = saved != nullptr;
    if (had_display_) saved_display_ = saved;
    if (display.empty()) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", display.c_str(), 1);
    }
  }
  ~x11_driver() override {
    if (set_up_.valid()) set_up_.wait();
    release_window_system();
    benchmark_window = nullptr;
    backbuffer = nullptr;
    if (had_display_) {
      setenv("DISPLAY", saved_display_.c_str(), 1);
    } else {
      unsetenv("DISPLAY");
    }
  }

  bool open(int width, int height, const std::string& text) override {
    window* w = open_window(width, height, text.c_str(), WINDOW_FIXED_DIALOG);
    if (w != nullptr) current_ = w;
    return w != nullptr;
  }
  // On a thread of its own, so that the screen can be read during the pause. The layer's
  // connection is used by one thread at a time: this one until the set-up is done.
  void start_set_up() override {
    set_up_ = std::async(std::launch::async, [] {
      return open_benchmark_window() && benchmark_window != nullptr && backbuffer != nullptr;
    });
  }
  bool set_up_done(int timeout_ms, bool* result) override {
    if (set_up_.wait_for(std::chrono::milliseconds(timeout_ms)) != std::future_status::ready)
      return false;
    *result = set_up_.get();
    current_ = benchmark_window;
    images_.push_back(backbuffer);
    return true;
  }
  bool status_bar() override { return create_benchmark_status_bar(current_); }
  void text(int field, const std::string& text) override { set_status_text(field, text.c_str()); }
  void progress(int field, long long value) override { set_status_progress(field, value); }
  int image(int width, int height) override {
    ::image* img = create_image(width, height);
    if (img == nullptr) return -1;
    images_.push_back(img);
    return static_cast<int>(images_.size()) - 1;
  }
  bool view(int x, int y, int width, int height, int index) override {
    return create_image_view(x, y, width, height, image_at(index));
  }
  void show(int index) override { set_image_view(image_at(index)); }
  void target(int index) override { start_drawing(image_at(index)); }
  void target_window() override { start_drawing(current_); }
  void stop() override { stop_drawing(); }
  void box(int x, int y, int width, int height, uint32_t colour) override {
    draw_box(x, y, width, height, colour);
  }
  void line(int x1, int y1, int x2, int y2, uint32_t colour) override {
    draw_line(x1, y1, x2, y2, colour);
  }
  int poll() override { return poll_window_event(); }
  int poll_for(int ms) override {
    for (int i = 0; i < ms * 5; ++i) {
      int e = poll_window_event();
      if (e != 0) return e;
      usleep(200);
    }
    return 0;
  }
  // What the opening left queued is all in by now: its last request was a round trip.
  void drain() override {
    while (poll_window_event() != 0) {
    }
  }
  // The X server asks for the repaint itself when the window is uncovered.
  bool repaint_after_uncovering() override { return true; }
  void close() override {
    close_window(current_);
    current_ = nullptr;
  }
  void release() override {
    release_window_system();
    current_ = nullptr;
    images_.clear();
  }
  bool ends_cleanly() override { return true; }

 private:
  ::image* image_at(int index) const {
    return index >= 0 && index < static_cast<int>(images_.size()) ? images_[index] : nullptr;
  }

  window* current_ = nullptr;
  std::vector<::image*> images_;
  std::future<bool> set_up_;
  bool had_display_ = false;
  std::string saved_display_;
};

window_backend x11_backend(const char* name, int depth, std::vector<std::string> options) {
  return window_backend{name,
                        depth,
                        std::move(options),
                        [](const std::string& display) -> std::unique_ptr<window_driver> {
                          return std::make_unique<x11_driver>(display);
                        },
                        /*progress_in_two_colours=*/true,
                        /*repaints_view_from_the_image=*/true,
                        /*reports_every_message=*/true,
                        /*cover_ms=*/0};
}

// The image and drawing cases run on screens that keep an image in different ways: 24 bits
// in 32-bit pixels with shared memory, the same without shared memory (every image travels
// through the connection), and 16 bits a pixel (every image is converted).
INSTANTIATE_TEST_SUITE_P(x11, window_contract, ::testing::Values(x11_backend("xvfb", 24, {})),
                         backend_name);
INSTANTIATE_TEST_SUITE_P(x11, screen_contract,
                         ::testing::Values(x11_backend("shared_memory", 24, {}),
                                           x11_backend("no_shared_memory", 24,
                                                       {"-extension", "MIT-SHM"}),
                                           x11_backend("depth_16", 16, {})),
                         backend_name);

class window_test : public ::testing::Test {
 protected:
  void start_server(int width = 1280, int height = 1024) {
    server_ = std::make_unique<private_x_server>(width, height);
    ASSERT_TRUE(server_->started()) << "Xvfb did not start";
    look_ = std::make_unique<x_looker>(server_->name());
    ASSERT_NE(look_->display(), nullptr);
  }
  void TearDown() override {
    // Before the server goes: a vanished server ends the program on purpose.
    release_window_system();
    benchmark_window = nullptr;
    backbuffer = nullptr;
    look_.reset();
    server_.reset();
  }
  Window our_window() const { return look_->find_window(title); }

  std::unique_ptr<private_x_server> server_;
  std::unique_ptr<x_looker> look_;
};

// Size, position, frame style, title and close protocol of the window, on screens large and
// small. Without a window manager the frame is zero, so the outer size is the client size.
// One screen size per test process: the program opens its display once in its life, and a
// display reopened in the same process has tripped up the font library under load.
struct placement {
  const char* name;
  int screen_width, screen_height;
  int left, top, width, height;
};
void PrintTo(const placement& p, std::ostream* os) { *os << p.name; }

class placement_test : public window_test, public ::testing::WithParamInterface<placement> {};

INSTANTIATE_TEST_SUITE_P(
    screens, placement_test,
    ::testing::Values(placement{"s1280x1024", 1280, 1024, 240, 300, 800, 423},
                      placement{"s1024x768_halves_cut_off", 1024, 768, 112, 172, 800, 423},
                      placement{"s803x430", 803, 430, 1, 3, 800, 423},
                      placement{"s801x424", 801, 424, 0, 0, 800, 423},
                      // cut down to the screen's width
                      placement{"s700x1000_cut_to_width", 700, 1000, 0, 288, 700, 423},
                      // and to both
                      placement{"s640x300_cut_to_both", 640, 300, 0, 0, 640, 300}),
    [](const ::testing::TestParamInfo<placement>& info) { return std::string(info.param.name); });

TEST_P(placement_test, opens_centred_with_fixed_size_title_and_close_protocol) {
  const placement& c = GetParam();
  start_server(c.screen_width, c.screen_height);
  window* w = open_window(800, 423, title, WINDOW_FIXED_DIALOG);
  ASSERT_NE(w, nullptr);
  Window id = our_window();
  ASSERT_NE(id, 0u) << "no top-level window with WM_NAME " << title;
  Display* d = look_->display();

  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(d, id, &attributes));
  EXPECT_EQ(attributes.map_state, IsViewable);
  EXPECT_EQ(attributes.width, c.width);
  EXPECT_EQ(attributes.height, c.height);
  int left, top;
  look_->position(id, &left, &top);
  EXPECT_EQ(left, c.left);
  EXPECT_EQ(top, c.top);

  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(d, id, &hints, &supplied));
  EXPECT_TRUE(hints.flags & PMinSize);
  EXPECT_TRUE(hints.flags & PMaxSize);
  EXPECT_TRUE(hints.flags & (USPosition | PPosition));
  EXPECT_EQ(hints.min_width, c.width);
  EXPECT_EQ(hints.max_width, c.width);
  EXPECT_EQ(hints.min_height, c.height);
  EXPECT_EQ(hints.max_height, c.height);

  EXPECT_EQ(look_->string_property(id, "_NET_WM_NAME", "UTF8_STRING"), title);

  // Functions: move 4 and close 32, never resize 2, minimise 8, maximise 16.
  // Decorations: title 8 and menu 16, never resize handles 4, minimise 32, maximise 64.
  std::vector<long> motif = look_->long_property(id, "_MOTIF_WM_HINTS", "_MOTIF_WM_HINTS");
  ASSERT_GE(motif.size(), 3u);
  EXPECT_EQ(motif[0] & 3, 3);
  EXPECT_EQ(motif[1] & (2 | 8 | 16), 0);
  EXPECT_EQ(motif[1] & (4 | 32), 4 | 32);
  EXPECT_EQ(motif[2] & (4 | 32 | 64), 0);
  EXPECT_EQ(motif[2] & (8 | 16), 8 | 16);

  Atom* protocols = nullptr;
  int count = 0;
  bool has_delete = false;
  if (XGetWMProtocols(d, id, &protocols, &count)) {
    for (int i = 0; i < count; ++i) has_delete |= protocols[i] == look_->atom("WM_DELETE_WINDOW");
    XFree(protocols);
  }
  EXPECT_TRUE(has_delete);

  // Nothing inside yet: the light grey face everywhere.
  screen_grab empty = look_->grab(id, 0, 0, c.width, c.height);
  int not_face = 0;
  for (uint32_t colour : empty.colours) not_face += colour != face;
  EXPECT_EQ(not_face, 0);

  // The status bar lies along the bottom of whatever client area there is.
  ASSERT_TRUE(create_benchmark_status_bar(w));
  int bar_top = c.height - 23;
  screen_grab bar = look_->grab_until(id, 0, bar_top, c.width, 23, [&](const screen_grab& g) {
    return !dark_columns(g, 0, 350).empty();
  });
  EXPECT_FALSE(dark_columns(bar, 0, 350).empty()) << "no text in field 0";
  screen_grab above = look_->grab(id, 0, bar_top - 3, c.width, 3);
  EXPECT_TRUE(dark_columns(above, 0, c.width).empty()) << "text above the status bar";
}

// A small window manager on a thread of its own: it answers map and configure requests the
// way a reparenting one would place the client (inside a frame whose outer corner is where the
// client asked to be), and tells the frame size either when asked before mapping or only once
// the window is mapped.
class fake_window_manager {
 public:
  fake_window_manager(const std::string& display_name, const long frame[4], bool tells_early)
      : tells_early_(tells_early) {
    for (int i = 0; i < 4; ++i) frame_[i] = frame[i];
    d_ = XOpenDisplay(display_name.c_str());
    Window root = DefaultRootWindow(d_);
    XSelectInput(d_, root, SubstructureRedirectMask | SubstructureNotifyMask);
    check_ = XCreateSimpleWindow(d_, root, 0, 0, 1, 1, 0, 0, 0);
    Atom wm_check = XInternAtom(d_, "_NET_SUPPORTING_WM_CHECK", False);
    XChangeProperty(d_, root, wm_check, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&check_), 1);
    XChangeProperty(d_, check_, wm_check, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&check_), 1);
    std::vector<Atom> supported = {XInternAtom(d_, "_NET_ACTIVE_WINDOW", False),
                                   XInternAtom(d_, "_NET_FRAME_EXTENTS", False)};
    if (tells_early) supported.push_back(XInternAtom(d_, "_NET_REQUEST_FRAME_EXTENTS", False));
    XChangeProperty(d_, root, XInternAtom(d_, "_NET_SUPPORTED", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(supported.data()),
                    static_cast<int>(supported.size()));
    XSync(d_, False);
    thread_ = std::thread([this] { run(); });
  }
  ~fake_window_manager() {
    stop_ = true;
    thread_.join();
    XCloseDisplay(d_);
  }
  bool activated() const { return activated_; }

 private:
  void tell_frame(Window w) {
    XChangeProperty(d_, w, XInternAtom(d_, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(frame_), 4);
  }
  void run() {
    Atom request = XInternAtom(d_, "_NET_REQUEST_FRAME_EXTENTS", False);
    Atom active = XInternAtom(d_, "_NET_ACTIVE_WINDOW", False);
    while (!stop_) {
      if (!XPending(d_)) {
        usleep(500);
        continue;
      }
      XEvent ev;
      XNextEvent(d_, &ev);
      if (ev.type == ClientMessage && ev.xclient.message_type == request) {
        tell_frame(ev.xclient.window);
      } else if (ev.type == ClientMessage && ev.xclient.message_type == active) {
        activated_ = true;
      } else if (ev.type == MapRequest) {
        if (!tells_early_) tell_frame(ev.xmaprequest.window);
        XMapWindow(d_, ev.xmaprequest.window);
      } else if (ev.type == ConfigureRequest) {
        const XConfigureRequestEvent& r = ev.xconfigurerequest;
        XWindowChanges changes{};
        changes.x = static_cast<int>(r.x + frame_[0]);
        changes.y = static_cast<int>(r.y + frame_[2]);
        changes.width = r.width;
        changes.height = r.height;
        XConfigureWindow(d_, r.window,
                         static_cast<unsigned>(r.value_mask & (CWX | CWY | CWWidth | CWHeight)),
                         &changes);
      }
      XFlush(d_);
    }
  }

  Display* d_;
  Window check_;
  long frame_[4];
  bool tells_early_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> activated_{false};
  std::thread thread_;
};

// With a window manager the outer size includes its frame: the client sits inside the centred
// frame, whether the manager tells the frame before the window is shown or only after.
struct framed {
  const char* name;
  int screen_width, screen_height;
  bool tells_early;
  int left, top, width, height;  // of the client area
};
void PrintTo(const framed& f, std::ostream* os) { *os << f.name; }

class framed_test : public window_test, public ::testing::WithParamInterface<framed> {};

// The frame is 4, 6, 24 and 8 pixels wide on the left, right, top and bottom.
INSTANTIATE_TEST_SUITE_P(
    window_managers, framed_test,
    ::testing::Values(
        // outer 810 x 455: frame corner at (235, 284)
        framed{"told_before_mapping", 1280, 1024, true, 235 + 4, 284 + 24, 800, 423},
        framed{"told_after_mapping", 1280, 1024, false, 235 + 4, 284 + 24, 800, 423},
        // outer height cut to 440: corner at (1, 0), client 440 - 32 high
        framed{"low_screen", 812, 440, true, 1 + 4, 0 + 24, 800, 408}),
    [](const ::testing::TestParamInfo<framed>& info) { return std::string(info.param.name); });

TEST_P(framed_test, centres_the_frame_a_window_manager_puts_around_it) {
  const framed& c = GetParam();
  const long frame[4] = {4, 6, 24, 8};  // left, right, top, bottom
  start_server(c.screen_width, c.screen_height);
  {
    fake_window_manager manager(server_->name(), frame, c.tells_early);
    ASSERT_NE(open_window(800, 423, title, WINDOW_FIXED_DIALOG), nullptr);
    Window id = our_window();
    ASSERT_NE(id, 0u);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(look_->display(), id, &attributes));
    EXPECT_EQ(attributes.map_state, IsViewable);
    EXPECT_EQ(attributes.width, c.width);
    EXPECT_EQ(attributes.height, c.height);
    // A move after mapping is carried out by the window manager in its own time.
    int left = 0, top = 0;
    for (int i = 0; i < 5000; ++i) {
      look_->position(id, &left, &top);
      if (left == c.left && top == c.top) break;
      usleep(1000);
    }
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(top, c.top);
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(look_->display(), id, &hints, &supplied));
    EXPECT_EQ(hints.min_height, c.height);
    EXPECT_EQ(hints.max_height, c.height);
    for (int i = 0; i < 1000 && !manager.activated(); ++i) usleep(1000);
    EXPECT_TRUE(manager.activated()) << "no activation request";
    release_window_system();
  }
}

TEST_F(window_test, title_reaches_both_name_properties) {
  start_server();
  const char* utf8 = "Gr\xC3\xB6\xC3\x9F" "e \xE2\x9C\x93";  // "Größe ✓"
  ASSERT_NE(open_window(800, 423, utf8, WINDOW_FIXED_DIALOG), nullptr);
  Window id = look_->find_window("Gr\xF6\xDF" "e ?");  // Latin-1, ✓ has no Latin-1 form
  ASSERT_NE(id, 0u);
  EXPECT_EQ(look_->string_property(id, "_NET_WM_NAME", "UTF8_STRING"), utf8);
  EXPECT_EQ(look_->string_property(id, "WM_NAME", "STRING"), "Gr\xF6\xDF" "e ?");
}


// The status bar the layer draws itself: separators between the fields and an empty progress
// bar, as the benchmark window's set-up leaves them.
TEST_F(window_test, status_bar_draws_separators_and_an_empty_progress_bar) {
  start_server();
  window* w = open_window(800, 423, title, WINDOW_FIXED_DIALOG);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(create_benchmark_status_bar(w));
  Window id = our_window();
  ASSERT_NE(id, 0u);
  screen_grab g = look_->grab(id, 0, 0, 800, 423);

  // Separators: whole columns of one colour, other than the face, at 350, 450 and 600 only.
  const int mid = 411;
  uint32_t separator = g.at(350, mid);
  EXPECT_NE(separator, face);
  std::vector<int> separators;
  for (int x = 0; x < 800; ++x) {
    bool whole = true;
    for (int y = 404; y <= 418; ++y) whole &= g.at(x, y) == separator;
    if (whole) separators.push_back(x);
  }
  EXPECT_EQ(separators, (std::vector<int>{350, 450, 600}));

  // The empty progress bar: inside a margin, a frame around one even colour.
  EXPECT_EQ(g.at(351, mid), face);
  EXPECT_EQ(g.at(449, mid), face);
  uint32_t track = g.at(400, mid);
  EXPECT_NE(track, face);
  for (int x = 360; x < 440; ++x) EXPECT_EQ(g.at(x, mid), track) << "column " << x;
}

// Every poll looks at the connection: an event that has reached the program's socket right
// after a poll that found nothing is taken by the very next poll, round after round.
TEST_F(window_test, an_event_after_an_empty_poll_is_taken_by_the_next) {
  start_server();
  ASSERT_NE(open_window(800, 423, title, WINDOW_FIXED_DIALOG), nullptr);
  Window id = our_window();
  ASSERT_NE(id, 0u);
  const int socket = ConnectionNumber(x11_window::x11.display);
  constexpr int rounds = 20;
  for (int i = 0; i < rounds; ++i) {
    for (int j = 0; j < 1000 && poll_window_event() != 0; ++j) {
    }
    look_->send_protocol(id, "WM_TAKE_FOCUS");
    // The server has sent it; once it is in the socket, one poll must find it.
    struct pollfd arrived {socket, POLLIN, 0};
    ASSERT_EQ(::poll(&arrived, 1, 5000), 1) << "round " << i + 1 << ": the event never came";
    EXPECT_NE(poll_window_event(), 0) << "round " << i + 1 << ": the poll did not look";
  }
}

// The drawing tests as the program runs them: every pass but the one that finishes a test
// plots one value and looks at the connection once, so the test's looks are exactly its values.
// In test 1 the look is made as the line is sent. Nothing else happens on the private server,
// so no event waits in Xlib's queue meanwhile, where a poll would take it without looking.
TEST_F(window_test, drawing_tests_look_at_the_connection_once_per_value) {
  start_server();
  ASSERT_TRUE(open_benchmark_window());
  // What the opening left queued.
  while (poll_window_event() != 0) {
  }
  for (int k = 1; k <= 4; ++k) {
    const int64_t looks_before = x11_window::x11.connection_looks;
    ours_values_per_second(k);
    const int64_t looks = x11_window::x11.connection_looks - looks_before;
    EXPECT_GT(values_total, 1000) << "test " << k;
    EXPECT_EQ(looks, values_total) << "test " << k;
  }
}

// Test 1 as the program runs it, one pass at a time: the layer's calls of a pass are the
// value's line (with the clear of the window at the right edge) and one poll.
class test_1_passes : public window_test {
 protected:
  void SetUp() override {
    start_server();
    ASSERT_TRUE(open_benchmark_window());
    id_ = our_window();
    ASSERT_NE(id_, 0u);
    while (poll_window_event() != 0) {
    }
    // As test 1 begins: the white backbuffer shown, drawing begun on the window, the graph at
    // its start.
    present_backbuffer();
    stop_drawing();
    start_drawing(benchmark_window);
    graph_x = graph_y = graph_y_prev = graph_angle = 0.0;
  }
  static int pass() {
    plot_next_value(1);
    return poll_window_event();
  }
  // The server has sent it, and it is in the program's socket.
  void send_close_and_wait_until_it_arrived() {
    look_->send_protocol(id_, "WM_DELETE_WINDOW");
    struct pollfd arrived {ConnectionNumber(x11_window::x11.display), POLLIN, 0};
    ASSERT_EQ(::poll(&arrived, 1, 5000), 1) << "the close request never came";
  }

  Window id_ = 0;
};

// After one pass, with no further call of the program, another client sees the pass's line:
// the program sent it within its pass (a line kept back to be sent with a later one would
// never show here). The line of a pass ends at the value just plotted.
TEST_F(test_1_passes, a_line_reaches_the_server_within_its_pass) {
  const uint32_t blue = look_->shown(colour_of(0, 0, 255));
  const uint32_t white = look_->shown(colour_of(255, 255, 255));
  for (int value = 1; value <= 780; ++value) {
    const int x = static_cast<int>(std::lrint(graph_x));
    ASSERT_EQ(pass(), 0) << "value " << value;
    const int y = static_cast<int>(std::lrint(400.0 - graph_y));
    // Every 60th value, so that the server is read back often but not at every value.
    if (value % 60 != 7) continue;
    const screen_grab end = look_->grab_until(id_, x, y, 1, 1, [&](const screen_grab& g) {
      return g.at(0, 0) == blue;
    });
    ASSERT_EQ(end.at(0, 0), blue) << "the line of value " << value << " did not reach the server";
    // Not yet drawn by any pass: the columns ahead of the graph.
    const screen_grab ahead = look_->grab(id_, x + 2, 0, 1, 400);
    EXPECT_TRUE(all_of(ahead, white)) << "column " << x + 2 << " after value " << value;
  }
}

// A close request ends test 1 within a pass: one that has arrived before a pass is taken by
// that pass's poll, one that arrives during a pass by the next pass's poll at the latest, also
// when that pass plots nothing (as the one that finishes the test).
TEST_F(test_1_passes, a_close_request_is_taken_within_a_pass) {
  for (int round = 1; round <= 20; ++round) {
    ASSERT_EQ(pass(), 0) << "round " << round;
    send_close_and_wait_until_it_arrived();
    EXPECT_EQ(pass(), WINDOW_EVENT_CLOSE) << "round " << round << ": arrived before the pass";
  }
  for (int round = 1; round <= 20; ++round) {
    plot_next_value(1);
    send_close_and_wait_until_it_arrived();
    int event = poll_window_event();
    if (event == 0) event = pass();
    EXPECT_EQ(event, WINDOW_EVENT_CLOSE) << "round " << round << ": arrived during the pass";
  }
  for (int round = 1; round <= 20; ++round) {
    ASSERT_EQ(pass(), 0) << "round " << round;
    send_close_and_wait_until_it_arrived();
    EXPECT_EQ(poll_window_event(), WINDOW_EVENT_CLOSE) << "round " << round << ": no line drawn";
  }
  // At the right edge the pass also clears the window: the clear's look is the pass's look too.
  while (graph_x < 800.0) ASSERT_EQ(pass(), 0);
  send_close_and_wait_until_it_arrived();
  EXPECT_EQ(pass(), WINDOW_EVENT_CLOSE) << "before the pass that clears the window";
  EXPECT_EQ(graph_x, 0.0) << "the pass did not reach the right edge";
}

// When the X server goes away under a running program, the program says so on standard
// error, gives the terminal back as it found it and ends with status 1, whether it notices
// while polling for events, while handing the backbuffer to the view or while drawing on the
// window.
struct lost_server_case {
  const char* name;
  void (*keep_going)(window* w, image* img);
};
void PrintTo(const lost_server_case& c, std::ostream* os) { *os << c.name; }

class lost_server_test : public window_test,
                         public ::testing::WithParamInterface<lost_server_case> {};

INSTANTIATE_TEST_SUITE_P(
    lost_server, lost_server_test,
    ::testing::Values(lost_server_case{"polling", [](window*, image*) { poll_window_event(); }},
                      lost_server_case{"handing_over",
                                       [](window*, image* img) {
                                         start_drawing(img);
                                         draw_box(0, 0, 800, 400, rgb(255, 255, 255));
                                         stop_drawing();
                                         set_image_view(img);
                                       }},
                      lost_server_case{"drawing_on_the_window",
                                       [](window* w, image*) {
                                         start_drawing(w);
                                         draw_line(10, 10, 200, 100, rgb(0, 0, 255));
                                       }}),
    [](const ::testing::TestParamInfo<lost_server_case>& info) {
      return std::string(info.param.name);
    });

TEST_P(lost_server_test, ends_the_program_and_gives_the_terminal_back) {
  start_server();
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  struct termios original;
  ASSERT_EQ(tcgetattr(slave, &original), 0);
  ASSERT_TRUE(original.c_lflag & ICANON);
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  look_.reset();  // a connection of this process would end it too when the server goes

  // The server is this process's child, so the program's process can end it.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(err[1], 2);
    close(err[0]);
    terminal_attach(slave, slave);
    terminal_take();
    window* w = open_window(800, 423, title, WINDOW_FIXED_DIALOG);
    if (w == nullptr) _exit(2);
    image* img = create_image(800, 400);
    if (img == nullptr || !create_image_view(0, 0, 800, 400, img)) _exit(5);
    struct termios raw;
    tcgetattr(slave, &raw);
    if (raw.c_lflag & ICANON) _exit(4);  // the terminal was never taken
    server_->kill_now();
    for (int i = 0; i < 100000; ++i) {
      GetParam().keep_going(w, img);
      usleep(100);
    }
    _exit(3);  // never noticed
  }
  close(err[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  std::string message;
  char buffer[256];
  ssize_t n;
  while ((n = read(err[0], buffer, sizeof buffer)) > 0) message.append(buffer, n);
  close(err[0]);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(message.find("X server"), std::string::npos) << message;
  struct termios after;
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_TRUE(after.c_lflag & ICANON);
  EXPECT_TRUE(after.c_lflag & ECHO);
  close(master);
  close(slave);
}

}  // namespace
