// The window layer on a real X server (a private Xvfb per test), looked at from a second
// connection as a user or a window manager would: properties, placement, and the screen read
// back pixel by pixel.
// GoogleTest before the X headers: Xlib's macros (None, Bool, Status) clash with its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "drawing_benchmark/drawing_benchmark.h"
#include "platform/terminal.h"
#include "platform/window.h"
#include "x_test_support.h"

namespace {

const char* const title = "Vantor 2D-Drawing-Test";
constexpr uint32_t white = colour_of(255, 255, 255);
constexpr uint32_t black = colour_of(0, 0, 0);
constexpr uint32_t face = colour_of(0xF0, 0xF0, 0xF0);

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

  // Polls until an event comes, for at most about 5 seconds; 0 if none came.
  static int poll_for_event() {
    for (int i = 0; i < 25000; ++i) {
      int e = poll_window_event();
      if (e != 0) return e;
      usleep(200);
    }
    return 0;
  }

  // The status bar with the four fields of the benchmark window and their first contents.
  static void benchmark_status_bar(window* w) {
    ASSERT_TRUE(create_status_bar(w));
    add_status_field(350);
    add_status_field(100);
    add_status_field(150);
    add_status_field(200);
    set_status_text(0, "starte Tests...");
    set_status_progress(1, 0);
    set_status_text(2, "0 Werte/sek");
    set_status_text(3, "0 FPS");
  }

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
  benchmark_status_bar(w);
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

// The whole set-up of the benchmark window as the program runs it (it pauses 2 s at the end).
TEST_F(window_test, set_up_shows_white_view_and_four_status_fields) {
  start_server();
  ASSERT_TRUE(open_benchmark_window());
  ASSERT_NE(benchmark_window, nullptr);
  ASSERT_NE(backbuffer, nullptr);
  Window id = our_window();
  ASSERT_NE(id, 0u);
  screen_grab g = look_->grab(id, 0, 0, 800, 423);

  int not_white = 0;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 800; ++x) not_white += g.at(x, y) != white;
  EXPECT_EQ(not_white, 0) << "the view is not all white";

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

  screen_grab bar = look_->grab(id, 0, 400, 800, 23);
  std::vector<int> field0 = dark_columns(bar, 0, 350);
  ASSERT_FALSE(field0.empty()) << "no \"starte Tests...\"";
  EXPECT_LT(field0.front(), 12) << "text is not left-aligned";
  EXPECT_LT(field0.back(), 200);
  EXPECT_TRUE(dark_columns(bar, 350, 450).empty()) << "text in the progress field";
  std::vector<int> field2 = dark_columns(bar, 451, 600);
  ASSERT_FALSE(field2.empty()) << "no \"0 Werte/sek\"";
  EXPECT_LT(field2.front(), 451 + 12);
  std::vector<int> field3 = dark_columns(bar, 601, 800);
  ASSERT_FALSE(field3.empty()) << "no \"0 FPS\"";
  EXPECT_LT(field3.front(), 601 + 12);

  // The empty progress bar: inside a margin, a frame around one even colour.
  EXPECT_EQ(g.at(351, mid), face);
  EXPECT_EQ(g.at(449, mid), face);
  uint32_t track = g.at(400, mid);
  EXPECT_NE(track, face);
  for (int x = 360; x < 440; ++x) EXPECT_EQ(g.at(x, mid), track) << "column " << x;
}

TEST_F(window_test, progress_fills_its_bar_in_proportion) {
  start_server();
  window* w = open_window(800, 423, title, WINDOW_FIXED_DIALOG);
  ASSERT_NE(w, nullptr);
  benchmark_status_bar(w);
  Window id = our_window();
  const int row = 411;  // the middle row of the status bar
  auto bar_row = [&](const std::function<bool(const screen_grab&)>& check) {
    return look_->grab_until(id, 350, row, 100, 1, check);
  };

  expect_progress_field(bar_row, [](long long value) { set_status_progress(1, value); },
                        /*two_colours=*/true);
}

// A window manager asks the window to close with a WM_PROTOCOLS client message; only
// WM_DELETE_WINDOW is a close request, and the window stays open after it.
TEST_F(window_test, close_request_arrives_as_event_16) {
  start_server();
  window* w = open_window(800, 423, title, WINDOW_FIXED_DIALOG);
  ASSERT_NE(w, nullptr);
  Window id = our_window();
  ASSERT_NE(id, 0u);
  // What the opening left queued is all in by now: its last request was a round trip.
  while (poll_window_event() != 0) {
  }

  struct message_case {
    const char* protocol;
    bool closes;
  };
  const message_case cases[] = {
      {"WM_TAKE_FOCUS", false},
      {"WM_DELETE_WINDOW", true},
      {"_NET_WM_PING", false},
      {"WM_DELETE_WINDOW", true},
  };
  for (const auto& c : cases) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = id;
    ev.xclient.message_type = look_->atom("WM_PROTOCOLS");
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(look_->atom(c.protocol));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(look_->display(), id, False, NoEventMask, &ev);
    XSync(look_->display(), False);

    int event = poll_for_event();
    ASSERT_NE(event, 0) << c.protocol << " never arrived";
    EXPECT_EQ(event == WINDOW_EVENT_CLOSE, c.closes) << c.protocol << " gave " << event;
  }
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(look_->display(), id, &attributes));
  EXPECT_EQ(attributes.map_state, IsViewable) << "the window closed by itself";
}

// The image and drawing tests run on screens that keep an image in different ways: 24 bits
// in 32-bit pixels with shared memory, the same without shared memory (every image travels
// through the connection), and 16 bits a pixel (every image is converted).
struct screen_kind {
  const char* name;
  int depth;
  std::vector<std::string> options;
};

void PrintTo(const screen_kind& kind, std::ostream* os) { *os << kind.name; }

class screen_test : public window_test, public ::testing::WithParamInterface<screen_kind> {
 protected:
  void start_screen() {
    server_ = std::make_unique<private_x_server>(1280, 1024, GetParam().depth, GetParam().options);
    ASSERT_TRUE(server_->started()) << "Xvfb did not start";
    look_ = std::make_unique<x_looker>(server_->name());
    ASSERT_NE(look_->display(), nullptr);
  }
};

INSTANTIATE_TEST_SUITE_P(screens, screen_test,
                         ::testing::Values(screen_kind{"shared_memory", 24, {}},
                                           screen_kind{"no_shared_memory", 24,
                                                       {"-extension", "MIT-SHM"}},
                                           screen_kind{"depth_16", 16, {}}),
                         [](const ::testing::TestParamInfo<screen_kind>& info) {
                           return std::string(info.param.name);
                         });

// The view shows the image as it was when handed over, in the right colours, and follows
// later changes only when it is handed the image again.
TEST_P(screen_test, view_shows_the_image_as_last_handed) {
  start_screen();
  window* w = open_window(800, 423, title, WINDOW_FIXED_DIALOG);
  ASSERT_NE(w, nullptr);
  Window id = our_window();
  image* img = create_image(800, 400);
  ASSERT_NE(img, nullptr);
  ASSERT_TRUE(create_image_view(0, 0, 800, 400, img));

  auto count = [](const screen_grab& g, uint32_t colour) {
    int n = 0;
    for (uint32_t c : g.colours) n += c == colour;
    return n;
  };
  screen_grab g = look_->grab(id, 0, 0, 800, 400);
  EXPECT_EQ(count(g, look_->shown(black)), 800 * 400) << "a new image is not all black";

  start_drawing(img);
  draw_box(0, 0, 800, 400, rgb(255, 255, 255));
  g = look_->grab(id, 0, 0, 800, 400);
  EXPECT_EQ(count(g, look_->shown(black)), 800 * 400) << "drawing on the image reached the screen";

  stop_drawing();
  set_image_view(img);
  start_drawing(img);
  g = look_->grab(id, 0, 0, 800, 400);
  EXPECT_EQ(count(g, look_->shown(white)), 800 * 400);

  // Colours: red sits in the low byte of a colour value.
  struct colour_case {
    uint32_t value;
    uint32_t shown;
  };
  const colour_case colours[] = {
      {rgb(255, 0, 0), colour_of(255, 0, 0)}, {rgb(0, 255, 0), colour_of(0, 255, 0)},
      {0xFF0000, colour_of(0, 0, 255)},       {rgb(1, 2, 3), colour_of(1, 2, 3)},
      {rgb(200, 100, 50), colour_of(200, 100, 50)},
  };
  for (size_t i = 0; i < sizeof colours / sizeof colours[0]; ++i)
    draw_box(10 + 20 * static_cast<int>(i), 10, 10, 10, colours[i].value);
  draw_line(-1, 210, 0, 200, rgb(0, 0, 255));
  draw_line(799, 300, 800, 301, rgb(0, 0, 255));
  g = look_->grab(id, 0, 0, 800, 400);
  EXPECT_EQ(count(g, look_->shown(white)), 800 * 400) << "the view followed the image without a hand-over";

  stop_drawing();
  set_image_view(img);
  start_drawing(img);
  g = look_->grab(id, 0, 0, 800, 400);
  for (size_t i = 0; i < sizeof colours / sizeof colours[0]; ++i) {
    int x = 10 + 20 * static_cast<int>(i);
    EXPECT_EQ(g.at(x, 10), look_->shown(colours[i].shown)) << "colour " << std::hex << colours[i].value;
    EXPECT_EQ(g.at(x + 9, 19), look_->shown(colours[i].shown));
    EXPECT_EQ(g.at(x + 10, 10), look_->shown(white));
    EXPECT_EQ(g.at(x, 20), look_->shown(white));
  }
  uint32_t blue = look_->shown(colour_of(0, 0, 255));
  EXPECT_EQ(count(g, blue), 6 + 1 + 100) << "lines cut at the left and right edge";
  for (int y = 200; y <= 205; ++y) EXPECT_EQ(g.at(0, y), blue);
  EXPECT_EQ(g.at(799, 300), blue);
  // In memory, (800, 301) is where row 302 begins.
  EXPECT_EQ(g.at(0, 302), look_->shown(white)) << "the line into column 800 wrapped to the next row";
}

// Every hand-over shows all that was drawn on the image so far, however the drawings and
// hand-overs alternate: nothing drawn earlier is lost, nothing drawn later shows early.
TEST_P(screen_test, hand_overs_keep_everything_drawn_before) {
  start_screen();
  ASSERT_NE(open_window(800, 423, title, WINDOW_FIXED_DIALOG), nullptr);
  image* img = create_image(800, 400);
  ASSERT_TRUE(create_image_view(0, 0, 800, 400, img));
  Window id = our_window();

  // Each step draws one mark (or clears the whole image) and may hand the image over.
  struct step {
    int x, y, width, height;  // width 800 = the whole image
    uint32_t colour;
    bool hand_over;
  };
  const step steps[] = {
      {0, 0, 800, 400, rgb(255, 255, 255), true},
      {10, 10, 5, 5, rgb(255, 0, 0), true},
      {30, 10, 5, 5, rgb(0, 255, 0), true},
      {50, 10, 5, 5, rgb(0, 0, 255), false},
      {70, 10, 5, 5, rgb(255, 255, 0), true},
      {0, 0, 0, 0, 0, true},  // handed over again without drawing
      {0, 0, 0, 0, 0, true},
      {90, 10, 5, 5, rgb(0, 255, 255), true},
      {0, 0, 800, 400, rgb(10, 20, 30), false},
      {110, 10, 5, 5, rgb(255, 0, 255), true},
      {130, 10, 5, 5, rgb(255, 255, 255), true},
  };
  std::vector<uint32_t> expected(800 * 400, black);  // what the view should show
  std::vector<uint32_t> drawn(800 * 400, black);     // what the image holds
  start_drawing(img);
  int number = 0;
  for (const auto& st : steps) {
    ++number;
    if (st.width > 0) {
      draw_box(st.x, st.y, st.width, st.height, st.colour);
      uint32_t shown =
          look_->shown(colour_of(st.colour & 0xFF, (st.colour >> 8) & 0xFF, st.colour >> 16));
      for (int y = st.y; y < st.y + st.height; ++y)
        for (int x = st.x; x < st.x + st.width; ++x) drawn[y * 800 + x] = shown;
    }
    if (st.hand_over) {
      stop_drawing();
      set_image_view(img);
      start_drawing(img);
      expected = drawn;
    }
    screen_grab g = look_->grab(id, 0, 0, 800, 400);
    int wrong = 0;
    for (size_t i = 0; i < expected.size(); ++i) wrong += g.colours[i] != expected[i];
    EXPECT_EQ(wrong, 0) << "after step " << number;
  }
}

// Drawing on the window goes straight to the screen, over the view and the status bar, with
// no further call of the program needed; after stop_drawing nothing more is drawn.
TEST_P(screen_test, drawing_on_the_window_covers_view_and_status_bar) {
  start_screen();
  window* w = open_window(800, 423, title, WINDOW_FIXED_DIALOG);
  ASSERT_NE(w, nullptr);
  benchmark_status_bar(w);
  image* img = create_image(800, 400);
  ASSERT_TRUE(create_image_view(0, 0, 800, 400, img));
  Window id = our_window();

  const uint32_t blue = look_->shown(colour_of(0, 0, 255));
  const uint32_t red = look_->shown(colour_of(255, 0, 0));
  const uint32_t green = look_->shown(colour_of(0, 255, 0));
  start_drawing(w);
  draw_box(0, 0, 800, 400, rgb(0, 0, 255));
  draw_line(0, 410, 799, 410, rgb(255, 0, 0));
  draw_line(100, 100, 200, 200, rgb(0, 255, 0));
  draw_line(5, 7, 5, 7, rgb(255, 0, 0));
  auto drawn = [&](const screen_grab& g) {
    return g.at(0, 410) == red && g.at(799, 410) == red && g.at(200, 200) == green &&
           g.at(5, 7) == red;
  };
  screen_grab g = look_->grab_until(id, 0, 0, 800, 423, drawn);
  ASSERT_TRUE(drawn(g)) << "drawing on the window did not reach the screen";
  int not_drawn = 0;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 800; ++x) {
      uint32_t expected = blue;
      if (x >= 100 && x <= 200 && x - 100 == y - 100) expected = green;
      if (x == 5 && y == 7) expected = red;
      not_drawn += g.at(x, y) != expected;
    }
  EXPECT_EQ(not_drawn, 0);
  for (int x = 0; x < 800; ++x) EXPECT_EQ(g.at(x, 410), red) << "column " << x;
  EXPECT_NE(g.at(400, 409), red);
  EXPECT_NE(g.at(400, 411), red);

  stop_drawing();
  draw_box(0, 400, 800, 23, rgb(0, 255, 0));
  draw_line(0, 405, 799, 405, rgb(0, 255, 0));
  set_image_view(img);  // a round trip: anything sent before has been drawn
  g = look_->grab(id, 0, 400, 800, 23);
  for (uint32_t c : g.colours) ASSERT_NE(c, green) << "drawn after stop_drawing";
  EXPECT_EQ(g.at(400, 10), red);
}

// After the window was covered, the server repaints the view with the last handed image (not
// what was drawn over it, not later changes of the image) and the status bar with its fields.
TEST_P(screen_test, exposure_repaints_view_and_status_bar) {
  start_screen();
  window* w = open_window(800, 423, title, WINDOW_FIXED_DIALOG);
  ASSERT_NE(w, nullptr);
  benchmark_status_bar(w);
  set_status_progress(1, 40);
  image* img = create_image(800, 400);
  ASSERT_TRUE(create_image_view(0, 0, 800, 400, img));
  start_drawing(img);
  draw_box(0, 0, 800, 400, rgb(255, 255, 255));
  draw_line(0, 0, 799, 399, rgb(255, 0, 0));
  stop_drawing();
  set_image_view(img);
  Window id = our_window();
  screen_grab before = look_->grab(id, 0, 0, 800, 423);

  // Handed over: a green left half. Not handed over: all black. On the screen only: blue.
  start_drawing(img);
  draw_box(0, 0, 400, 400, rgb(0, 255, 0));
  stop_drawing();
  set_image_view(img);
  start_drawing(img);
  draw_box(0, 0, 800, 400, rgb(0, 0, 0));
  stop_drawing();
  start_drawing(w);
  draw_box(0, 0, 800, 423, rgb(0, 0, 255));
  stop_drawing();
  const uint32_t blue = look_->shown(colour_of(0, 0, 255));
  screen_grab handed = look_->grab_until(id, 0, 0, 800, 423, [&](const screen_grab& s) {
    return s.at(799, 422) == blue;
  });
  ASSERT_EQ(handed.at(799, 422), blue);

  // Another window over the whole client area, then gone again.
  look_->cover(id, 800, 423, 0);

  // The view: the image as handed last.
  screen_grab after = look_->grab(id, 0, 0, 800, 423);
  int wrong = 0;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 800; ++x) {
      uint32_t expected = x < 400 ? look_->shown(colour_of(0, 255, 0)) : before.at(x, y);
      wrong += after.at(x, y) != expected;
    }
  EXPECT_EQ(wrong, 0) << "view not repainted from the last handed image";
  // The status bar: exactly as before.
  int changed = 0;
  for (int y = 400; y < 423; ++y)
    for (int x = 0; x < 800; ++x) changed += after.at(x, y) != before.at(x, y);
  EXPECT_EQ(changed, 0) << "status bar not repainted";
}

TEST_F(window_test, close_window_removes_window_and_keeps_the_image) {
  start_server();
  window* w = open_window(800, 423, title, WINDOW_FIXED_DIALOG);
  ASSERT_NE(w, nullptr);
  benchmark_status_bar(w);
  image* img = create_image(800, 400);
  ASSERT_TRUE(create_image_view(0, 0, 800, 400, img));
  start_drawing(img);
  close_window(w);
  XSync(look_->display(), False);
  EXPECT_EQ(our_window(), 0u);
  // The program goes on with calls that no longer have a window.
  draw_box(0, 0, 10, 10, rgb(255, 0, 0));
  set_status_text(0, "x");
  set_image_view(img);
  EXPECT_EQ(poll_window_event() == WINDOW_EVENT_CLOSE, false);
  // A new window can be opened on the same connection.
  ASSERT_NE(open_window(800, 423, title, WINDOW_FIXED_DIALOG), nullptr);
  EXPECT_NE(our_window(), 0u);
  release_window_system();
  release_window_system();
  XSync(look_->display(), False);
  EXPECT_EQ(our_window(), 0u);
}

TEST(window_without_display, opens_nothing_and_releases_safely) {
  const char* saved = std::getenv("DISPLAY");
  std::string keep = saved != nullptr ? saved : "";
  unsetenv("DISPLAY");
  EXPECT_EQ(open_window(800, 423, title, WINDOW_FIXED_DIALOG), nullptr);
  EXPECT_FALSE(create_status_bar(nullptr));
  set_status_text(0, "x");
  EXPECT_EQ(poll_window_event(), 0);
  release_window_system();
  release_window_system();
  if (saved != nullptr) setenv("DISPLAY", keep.c_str(), 1);
}

// When the X server goes away under a running program, the program says so on standard
// error, gives the terminal back as it found it and ends with status 1, whether it notices
// while polling for events or while handing the backbuffer to the view.
struct lost_server_case {
  const char* name;
  void (*keep_going)(image* img);
};
void PrintTo(const lost_server_case& c, std::ostream* os) { *os << c.name; }

class lost_server_test : public window_test,
                         public ::testing::WithParamInterface<lost_server_case> {};

INSTANTIATE_TEST_SUITE_P(
    lost_server, lost_server_test,
    ::testing::Values(lost_server_case{"polling", [](image*) { poll_window_event(); }},
                      lost_server_case{"handing_over",
                                       [](image* img) {
                                         start_drawing(img);
                                         draw_box(0, 0, 800, 400, rgb(255, 255, 255));
                                         stop_drawing();
                                         set_image_view(img);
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
    if (open_window(800, 423, title, WINDOW_FIXED_DIALOG) == nullptr) _exit(2);
    image* img = create_image(800, 400);
    if (img == nullptr || !create_image_view(0, 0, 800, 400, img)) _exit(5);
    struct termios raw;
    tcgetattr(slave, &raw);
    if (raw.c_lflag & ICANON) _exit(4);  // the terminal was never taken
    server_->kill_now();
    for (int i = 0; i < 100000; ++i) {
      GetParam().keep_going(img);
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
