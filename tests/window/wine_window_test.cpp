// The Windows window layer, run under Wine on a private Xvfb by window_probe.exe, looked at
// from the X server's side as a user sees it: the contract cases (window_contract.cpp)
// run against it, and here the cases that only the Windows layer has: its frame and the
// window system's own view of it, the common controls, the window menu and Alt+F4, its
// message queue, and a window destroyed behind its back.
// GoogleTest before the X headers: Xlib's macros (None, Bool, Status) clash with its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "window_contract.h"
#include "wine_probe.h"
#include "x_test_support.h"

namespace {

const char* const title = "Vantor 2D-Drawing-Test";

// Window styles, as the system numbers them.
constexpr long long style_caption = 0x00C00000, style_system_menu = 0x00080000,
                    style_sizing_border = 0x00040000, style_minimise_box = 0x00020000,
                    style_maximise_box = 0x00010000;

std::string command(const char* verb, std::initializer_list<long long> numbers) {
  std::string s = verb;
  for (long long n : numbers) s += " " + std::to_string(n);
  return s;
}

// The layer's calls sent one at a time to window_probe.exe; every call waits for its answer,
// so it has handed its pixels to the X server before the next one.
class wine_driver : public window_driver {
 public:
  explicit wine_driver(const std::string& display) : probe_(display.empty() ? "none" : display) {
    EXPECT_TRUE(probe_.started());
  }

  bool open(int width, int height, const std::string& text) override {
    return ask1(command("open", {width, height}) + " " + text) == 1;
  }
  void start_set_up() override { probe_.send("setup"); }
  bool set_up_done(int timeout_ms, bool* result) override {
    std::vector<long long> answer;
    if (!probe_.answer(&answer, timeout_ms)) return false;
    *result = !answer.empty() && answer[0] == 1;
    return true;
  }
  bool status_bar() override { return ask1("status") == 1; }
  void text(int field, const std::string& text) override {
    EXPECT_EQ(ask1(command("text", {field}) + " " + text), 1);
  }
  void progress(int field, long long value) override {
    EXPECT_EQ(ask1(command("progress", {field, value})), 1);
  }
  int image(int width, int height) override {
    return static_cast<int>(ask1(command("image", {width, height})));
  }
  bool view(int x, int y, int width, int height, int index) override {
    return ask1(command("view", {x, y, width, height, index})) == 1;
  }
  void show(int index) override { EXPECT_EQ(ask1(command("show", {index})), 1); }
  void target(int index) override { EXPECT_EQ(ask1(command("target", {index})), 1); }
  void target_window() override { EXPECT_EQ(ask1("target window"), 1); }
  void stop() override { EXPECT_EQ(ask1("stop"), 1); }
  void box(int x, int y, int width, int height, uint32_t colour) override {
    EXPECT_EQ(ask1(command("box", {x, y, width, height, colour})), 1);
  }
  void line(int x1, int y1, int x2, int y2, uint32_t colour) override {
    EXPECT_EQ(ask1(command("line", {x1, y1, x2, y2, colour})), 1);
  }
  int poll() override { return static_cast<int>(ask1("poll")); }
  // The probe reports close requests only; other messages give 0.
  int poll_for(int ms) override { return static_cast<int>(ask1(command("poll_for", {ms}))); }
  void drain() override { ask1("poll_for 300"); }
  // Wine repaints an uncovered window from its own copy of its pixels, without a WM_PAINT;
  // the system's own request to the view to repaint itself is made here, handled at the
  // next polls.
  bool repaint_after_uncovering() override {
    bool asked = ask1("invalidate_view") == 1;
    ask1("poll_for 300");
    return asked;
  }
  void close() override { EXPECT_EQ(ask1("close"), 1); }
  void release() override { EXPECT_EQ(ask1("release"), 1); }
  bool ends_cleanly() override {
    return !probe_.failed() && ask1("quit") == 0 && probe_.wait_exit(20000) == 0;
  }

 private:
  long long ask1(const std::string& c) {
    long long v = probe_.ask1(c);
    EXPECT_FALSE(probe_.failed()) << "no answer to \"" << c << "\"";
    return v;
  }

  wine_probe probe_;
};

window_backend wine_backend() {
  return window_backend{"wine",
                        24,
                        {},
                        [](const std::string& display) -> std::unique_ptr<window_driver> {
                          return std::make_unique<wine_driver>(display);
                        },
                        /*progress_in_two_colours=*/false,
                        /*repaints_view_from_the_image=*/false,
                        /*reports_every_message=*/false,
                        /*cover_ms=*/100};
}

INSTANTIATE_TEST_SUITE_P(wine, window_contract, ::testing::Values(wine_backend()), backend_name);
INSTANTIATE_TEST_SUITE_P(wine, screen_contract, ::testing::Values(wine_backend()), backend_name);

constexpr uint32_t red = colour_of(255, 0, 0);

class wine_window_test : public ::testing::Test {
 protected:
  void start(int width = 1280, int height = 1024, const std::string& prefix = "") {
    server_ = std::make_unique<private_x_server>(width, height);
    ASSERT_TRUE(server_->started()) << "Xvfb did not start";
    look_ = std::make_unique<x_looker>(server_->name());
    ASSERT_NE(look_->display(), nullptr);
    probe_ = std::make_unique<wine_probe>(server_->name(), std::vector<std::string>{}, prefix);
    ASSERT_TRUE(probe_->started());
  }
  void TearDown() override {
    probe_.reset();
    look_.reset();
    server_.reset();
  }
  long long ask1(const std::string& c) {
    long long v = probe_->ask1(c);
    EXPECT_FALSE(probe_->failed()) << "no answer to \"" << c << "\"";
    return v;
  }
  // The window as the X server knows it, waiting for Wine to map it (at most 10 s).
  Window our_window(const char* name = title) {
    return look_->wait_for_shown_window(name, 10000);
  }
  void open_with_status_bar() {
    ASSERT_EQ(ask1("open 800 423"), 1);
    ASSERT_EQ(ask1("status"), 1);
  }
  std::unique_ptr<private_x_server> server_;
  std::unique_ptr<x_looker> look_;
  std::unique_ptr<wine_probe> probe_;
};

// Size, centring and frame of the window on screens large and small: the outer window is
// centred by the formula, cut down to a screen that is too small, and the X server shows the
// client area where and as large as the window system says.
struct placement {
  const char* name;
  int screen_width, screen_height;
  bool cut_width, cut_height;
};
void PrintTo(const placement& p, std::ostream* os) { *os << p.name; }

class wine_placement_test : public wine_window_test,
                            public ::testing::WithParamInterface<placement> {};

INSTANTIATE_TEST_SUITE_P(
    screens, wine_placement_test,
    ::testing::Values(placement{"s1280x1024", 1280, 1024, false, false},
                      placement{"s1023x767_odd", 1023, 767, false, false},
                      placement{"s700x1000_cut_to_width", 700, 1000, true, false},
                      placement{"s640x300_cut_to_both", 640, 300, true, true}),
    [](const ::testing::TestParamInfo<placement>& info) { return std::string(info.param.name); });

TEST_P(wine_placement_test, opens_centred_with_fixed_frame_and_exact_client_size) {
  const placement& c = GetParam();
  start(c.screen_width, c.screen_height);
  ASSERT_EQ(ask1("open 800 423"), 1);
  std::vector<long long> screen = probe_->ask("screen");
  ASSERT_EQ(screen, (std::vector<long long>{c.screen_width, c.screen_height}));
  std::vector<long long> g = probe_->ask("geometry");
  ASSERT_EQ(g.size(), 9u);
  long long left = g[0], top = g[1], outer_width = g[2] - g[0], outer_height = g[3] - g[1];
  long long client_left = g[4], client_top = g[5], client_width = g[6], client_height = g[7];
  long long style = g[8];

  EXPECT_EQ(left, (c.screen_width - outer_width) / 2);
  EXPECT_EQ(top, (c.screen_height - outer_height) / 2);
  if (c.cut_width) {
    EXPECT_EQ(outer_width, c.screen_width);
    EXPECT_LT(client_width, 800);
  } else {
    EXPECT_EQ(client_width, 800);
    EXPECT_GT(outer_width, 800) << "no frame";
  }
  if (c.cut_height) {
    EXPECT_EQ(outer_height, c.screen_height);
    EXPECT_LT(client_height, 423);
  } else {
    EXPECT_EQ(client_height, 423);
    EXPECT_GT(outer_height, 423) << "no title bar";
  }
  EXPECT_EQ(style & (style_caption | style_system_menu), style_caption | style_system_menu);
  EXPECT_EQ(style & (style_sizing_border | style_minimise_box | style_maximise_box), 0);

  // What the user gets: a client area of that size at that place on the screen.
  Window id = our_window();
  ASSERT_NE(id, 0u) << "no window titled " << title << " on the X server";
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(look_->display(), id, &attributes));
  EXPECT_EQ(attributes.width, client_width);
  EXPECT_EQ(attributes.height, client_height);
  int x, y;
  look_->position(id, &x, &y);
  EXPECT_EQ(x, client_left);
  EXPECT_EQ(y, client_top);
}

// Wine's wait after every visible change is made under Wine only. With Windows' path forced,
// drawing test 1's lines and the other visible changes make no wait at all, and the lines
// still reach the screen once the program looks for messages, as its loop does after every
// value; on Wine's own path every line ends with its wait.
struct window_path {
  const char* name;
  bool wine;
};
void PrintTo(const window_path& p, std::ostream* os) { *os << p.name; }

class wine_window_path_test : public wine_window_test,
                              public ::testing::WithParamInterface<window_path> {};

INSTANTIATE_TEST_SUITE_P(
    paths, wine_window_path_test,
    ::testing::Values(window_path{"windows", false}, window_path{"wine", true}),
    [](const ::testing::TestParamInfo<window_path>& info) { return std::string(info.param.name); });

TEST_P(wine_window_path_test, a_wait_per_line_only_under_wine) {
  const window_path& path = GetParam();
  start();
  ASSERT_EQ(ask1(path.wine ? "path wine" : "path windows"), 1);
  open_with_status_bar();
  ASSERT_EQ(ask1("image 800 400"), 0);
  ASSERT_EQ(ask1("view 0 0 800 400 0"), 1);
  ask1("progress 1 50");
  ask1("delay 1");
  long long before_lines = ask1("waits");
  if (!path.wine) {
    EXPECT_EQ(before_lines, 0) << "waits in opening, status bar, view or pause";
  }

  Window id = our_window();
  ASSERT_NE(id, 0u);
  ask1("target window");
  constexpr int lines = 300;
  for (int i = 0; i < lines; ++i) ask1(command("line", {i, 50, i, 60, 0x0000FF}));
  long long per_lines = ask1("waits") - before_lines;
  if (path.wine) {
    EXPECT_GE(per_lines, lines);
  } else {
    EXPECT_EQ(per_lines, 0);
  }

  // The loop's poll after each value hands the pixels over where no wait did.
  ASSERT_EQ(ask1("poll_for 100"), 0);
  screen_grab g = look_->grab_until(
      id, 0, 50, lines, 11, [](const screen_grab& s) { return all_of(s, red); });
  EXPECT_TRUE(all_of(g, red)) << count_of(g, red) << " of " << lines * 11 << " pixels drawn";
}

// The manifest makes the program aware of each monitor's DPI: on a scaled display the system
// does not stretch the window's pixels.
TEST_F(wine_window_test, program_is_aware_of_each_monitors_dpi) {
  start();
  std::vector<long long> dpi = probe_->ask("dpi");
  ASSERT_EQ(dpi.size(), 2u);
  EXPECT_EQ(dpi[0], 1) << "not DPI-aware";
  EXPECT_EQ(dpi[1], 2) << "not aware of each monitor's DPI";
}

// At 100 % and at 150 % (a prefix of its own each, a copy made at build time, with its DPI in
// the registry as a user sets it): the window is sized for its monitor's DPI, the status bar lies along the bottom edge
// below row 399 however tall the system makes it, and what test 1 draws straight onto rows 0
// to 399 stays there while the status bar is updated. (Wine keeps the bar 23 rows tall at
// either DPI; the rule for a taller bar is tested in win32_window_layout_test.cpp.)
class wine_dpi_test : public wine_window_test, public ::testing::WithParamInterface<int> {};

INSTANTIATE_TEST_SUITE_P(scales, wine_dpi_test, ::testing::Values(96, 144),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "dpi" + std::to_string(info.param);
                         });

TEST_P(wine_dpi_test, drawing_area_stays_whole_above_the_status_bar) {
  const int dpi = GetParam();
  const std::string prefix = std::string(WINE_PREFIXES) + "/dpi" + std::to_string(dpi);
  const std::string set_dpi =
      std::string("'") + WINE_RUN + "' '" + prefix + "' reg add 'HKCU\\Control Panel\\Desktop' " +
      "/v LogPixels /t REG_DWORD /d " + std::to_string(dpi) + " /f >/dev/null 2>&1 && '" +
      WINE_RUN + "' '" + prefix + "' reg add 'HKCC\\Software\\Fonts' /v LogPixels " +
      "/t REG_DWORD /d " + std::to_string(dpi) + " /f >/dev/null 2>&1; WINEPREFIX='" + prefix +
      "' \"$(command -v wineserver || echo /usr/lib/wine/wineserver)\" -w";
  ASSERT_EQ(std::system(set_dpi.c_str()), 0) << set_dpi;
  start(1280, 1024, prefix);
  ASSERT_EQ(ask1("open 800 423"), 1);
  EXPECT_EQ(ask1("window_dpi"), dpi);
  ASSERT_EQ(ask1("status"), 1);

  std::vector<long long> parts = probe_->ask("parts");
  ASSERT_EQ(parts.size(), 6u);
  const long long bar_top = parts[4], bar_bottom = parts[5];
  std::vector<long long> g = probe_->ask("geometry");
  ASSERT_EQ(g.size(), 9u);
  const long long client_width = g[6], client_height = g[7];
  EXPECT_EQ(client_width, 800);
  EXPECT_EQ(client_height, 423 + std::max(0LL, bar_bottom - bar_top - 23));
  EXPECT_EQ(bar_bottom, client_height) << "the bar is not along the bottom edge";
  EXPECT_GE(bar_top, 400) << "the bar covers the drawing area";
  if (dpi == 96) EXPECT_EQ(client_height, 423);
  std::printf("at %d DPI: status bar rows %lld to %lld, client area 800 x %lld, outer %lld x %lld\n",
              dpi, bar_top, bar_bottom - 1, client_height, g[2] - g[0], g[3] - g[1]);

  // Test 1: straight onto the window, over the view; the status bar is updated meanwhile.
  Window id = our_window();
  ASSERT_NE(id, 0u);
  ASSERT_EQ(ask1("image 800 400"), 0);
  ASSERT_EQ(ask1("view 0 0 800 400 0"), 1);
  ask1("target window");
  ask1(command("box", {0, 0, 800, 400, 0x0000FF}));
  ask1("text 0 Test 1: Linien ins Fenster");
  ask1("progress 1 37");
  ask1("text 2 123456 Werte/sek");
  ask1("text 3 12 FPS");
  ask1("poll_for 300");
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(look_->display(), id, &attributes));
  EXPECT_EQ(attributes.height, client_height);
  const screen_grab drawn = look_->grab(id, 0, 0, 800, 400);
  for (int row = 0; row < 400; ++row) {
    screen_grab line = drawn;
    line.height = 1;
    line.colours.assign(drawn.colours.begin() + row * 800, drawn.colours.begin() + (row + 1) * 800);
    ASSERT_TRUE(all_of(line, red)) << "row " << row << ": " << count_of(line, red) << " of 800";
  }
}

// A window that the system does not let come to the front flashes in the task bar instead.
// Wine passes the flash to the window manager as a request for attention, which this test
// watches for on the root window; a window that comes to the front asks for none.
TEST_F(wine_window_test, window_refused_the_foreground_asks_for_attention) {
  for (bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused" : "granted");
    start();
    XSelectInput(look_->display(), look_->root(), SubstructureNotifyMask);
    XSync(look_->display(), False);
    if (refused) {
      ASSERT_EQ(ask1("refuse_foreground"), 1);
    }
    ASSERT_EQ(ask1("open 800 423"), 1);
    Window id = our_window();
    ASSERT_NE(id, 0u);
    ask1("delay 300");
    XSync(look_->display(), False);
    Atom state = look_->atom("_NET_WM_STATE");
    Atom attention = look_->atom("_NET_WM_STATE_DEMANDS_ATTENTION");
    bool asked = false;
    while (XPending(look_->display()) > 0) {
      XEvent ev;
      XNextEvent(look_->display(), &ev);
      if (ev.type == ClientMessage && ev.xclient.window == id &&
          ev.xclient.message_type == state && ev.xclient.data.l[0] == 1 &&
          (static_cast<Atom>(ev.xclient.data.l[1]) == attention ||
           static_cast<Atom>(ev.xclient.data.l[2]) == attention))
        asked = true;
    }
    EXPECT_EQ(asked, refused);
    TearDown();
  }
}

// The manifest linked into the program asks for the common controls of version 6.
TEST_F(wine_window_test, status_bar_comes_from_common_controls_6) {
  start();
  open_with_status_bar();
  std::vector<long long> controls = probe_->ask("controls");
  ASSERT_EQ(controls.size(), 2u);
  EXPECT_TRUE(controls[0] == 6 || controls[1] == 1)
      << "version " << controls[0] << ", not loaded from the side-by-side store";
}

TEST_F(wine_window_test, title_reaches_the_x_server_in_utf8) {
  start();
  const char* utf8 = "Gr\xC3\xB6\xC3\x9F" "e \xE2\x9C\x93";  // "Größe ✓"
  ASSERT_EQ(ask1(std::string("open 800 423 ") + utf8), 1);
  Window id = 0;
  for (int i = 0; i < 1000 && id == 0; ++i) {
    Window root_return, parent, *children = nullptr;
    unsigned n = 0;
    XQueryTree(look_->display(), look_->root(), &root_return, &parent, &children, &n);
    for (unsigned k = 0; k < n && id == 0; ++k)
      if (look_->string_property(children[k], "_NET_WM_NAME", "UTF8_STRING") == utf8)
        id = children[k];
    if (children != nullptr) XFree(children);
    if (id == 0) usleep(10000);
  }
  EXPECT_NE(id, 0u) << "no window with _NET_WM_NAME " << utf8;
}

// The status bar is the common control: its parts end at the fields' right edges and it lies
// along the bottom edge.
TEST_F(wine_window_test, status_bar_parts_end_at_the_field_edges) {
  start();
  open_with_status_bar();
  // The fields end at 350, 450, 600 and 800; the bar lies along the bottom edge.
  std::vector<long long> parts = probe_->ask("parts");
  ASSERT_EQ(parts.size(), 6u);
  EXPECT_EQ(std::vector<long long>(parts.begin(), parts.begin() + 4),
            (std::vector<long long>{350, 450, 600, 800}));
  EXPECT_EQ(parts[5], 423);
  EXPECT_GE(parts[5] - parts[4], 18);
}

// Close in the window menu and Alt+F4 give event 16 at a poll, as the close box does; the
// window stays open after the request.
TEST_F(wine_window_test, window_menu_close_and_alt_f4_arrive_as_event_16) {
  start();
  ASSERT_EQ(ask1("open 800 423"), 1);
  Window id = our_window();
  ASSERT_NE(id, 0u);
  ask1("poll_for 300");  // what the opening left queued
  struct request_case {
    const char* name;
    std::function<void()> make;
  };
  const request_case cases[] = {
      {"Close in the window menu", [&] { EXPECT_EQ(ask1("sysclose"), 1); }},
      {"Alt+F4", [&] { EXPECT_EQ(ask1("altf4"), 1); }},
  };
  for (const auto& c : cases) {
    c.make();
    long long event = ask1("poll_for 5000");
    EXPECT_EQ(event, 16) << c.name << " gave " << event;
  }
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(look_->display(), id, &attributes));
  EXPECT_EQ(attributes.map_state, IsViewable) << "the window closed by itself";
}

// One message per poll, and the next poll looks again at once while messages are waiting.
TEST_F(wine_window_test, each_poll_handles_one_waiting_message) {
  start();
  ASSERT_EQ(ask1("open 800 423"), 1);
  ASSERT_NE(our_window(), 0u);
  ask1("poll_for 300");  // what the opening left queued
  std::vector<long long> events = probe_->ask("post_and_poll 3");
  ASSERT_EQ(events.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(events[i], 0) << "poll " << i + 1 << " found nothing";
    EXPECT_NE(events[i], 16) << "poll " << i + 1;
  }
  EXPECT_EQ(events[3], 0) << "a message more than was posted";
}

// Every poll looks at the queue: a message posted right after a poll that found nothing is
// taken by the very next poll, round after round.
TEST_F(wine_window_test, a_message_after_an_empty_poll_is_taken_by_the_next) {
  start();
  ASSERT_EQ(ask1("open 800 423"), 1);
  ASSERT_NE(our_window(), 0u);
  ask1("poll_for 300");  // what the opening left queued
  constexpr int rounds = 20;
  std::vector<long long> events = probe_->ask(command("post_after_empty", {rounds}));
  ASSERT_EQ(events.size(), static_cast<size_t>(rounds));
  for (int i = 0; i < rounds; ++i) {
    EXPECT_NE(events[i], 0) << "round " << i + 1 << ": the poll did not look at the queue";
    EXPECT_NE(events[i], 16) << "round " << i + 1;
  }
}

// Drawing tests 2 to 4 as the program runs them, on Windows' path: every pass but the one that
// finishes a test plots one value and looks at the message queue once, so the test's looks
// are exactly its values.
TEST_F(wine_window_test, drawing_tests_look_at_the_queue_once_per_value) {
  start();
  ASSERT_EQ(ask1("path windows"), 1);
  ASSERT_EQ(ask1("setup"), 1);
  ASSERT_EQ(ask1("count_peeks"), 1);
  for (int k = 2; k <= 4; ++k) {
    std::vector<long long> figures = probe_->ask(command("drawing_test", {k}), 120000);
    ASSERT_EQ(figures.size(), 2u) << "test " << k << " gave no figures";
    const long long looks = figures[0], values = figures[1];
    EXPECT_GT(values, 1000) << "test " << k;
    EXPECT_EQ(looks, values) << "test " << k;
  }
}

// The view shows the image as it was when handed over, in the right colours, and follows

// A window that the system destroys while the program still draws on it (the program cannot
// know): the program's further calls do no harm, and closing and releasing still work.
TEST_F(wine_window_test, window_destroyed_behind_the_programs_back) {
  start();
  open_with_status_bar();
  ASSERT_EQ(ask1("image 800 400"), 0);
  ASSERT_EQ(ask1("view 0 0 800 400 0"), 1);
  ASSERT_NE(our_window(), 0u);
  ask1("target window");
  ASSERT_EQ(ask1("destroy"), 1);
  const char* after[] = {
      "line 0 0 799 399 255", "box 0 0 800 400 255", "text 0 x", "progress 1 50", "stop", "show 0",
      "target window",        "box 0 0 9 9 255",     "close",    "release"};
  for (const char* c : after) EXPECT_EQ(ask1(c), 1) << c;
  EXPECT_EQ(ask1("poll"), 0);
  EXPECT_EQ(ask1("quit"), 0);
  EXPECT_EQ(probe_->wait_exit(20000), 0);
}

// Calls that the program never makes with such values still do no harm.
TEST_F(wine_window_test, bad_arguments_are_ignored) {
  start();
  EXPECT_EQ(ask1("open 0 423"), 0);
  EXPECT_EQ(ask1("open 800 -1"), 0);
  EXPECT_EQ(ask1("image 0 10"), -1);
  EXPECT_EQ(ask1("view 0 0 800 400 -1"), 0) << "a view without a window";
  ASSERT_EQ(ask1("open 800 423"), 1);
  EXPECT_EQ(ask1("open 800 423"), 0) << "a second window at the same time";
  ASSERT_EQ(ask1("status"), 1);
  const char* harmless[] = {"text 9 x",
                            "text -1 x",
                            "progress 7 10",
                            "show -1",
                            "target -1",
                            "box 0 0 10 10 255",
                            "line -5 -5 2000000000 2000000000 255",
                            "target window",
                            "line -2000000000 5 2000000000 5 255",
                            "box 0 0 -4 9 255",
                            "stop",
                            "stop"};
  for (const char* c : harmless) EXPECT_EQ(ask1(c), 1) << c;
  EXPECT_EQ(ask1("quit"), 0);
  EXPECT_EQ(probe_->wait_exit(20000), 0);
}

}  // namespace
