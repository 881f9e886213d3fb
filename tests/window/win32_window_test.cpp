// The Windows window layer, run under Wine on a private Xvfb by window_probe.exe, looked at
// from the X server's side as a user sees it: the window found by its title, the screen read
// back pixel by pixel.
// GoogleTest before the X headers: Xlib's macros (None, Bool, Status) clash with its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "wine_probe.h"
#include "x_test_support.h"

namespace {

const char* const title = "Vantor 2D-Drawing-Test";
constexpr uint32_t white = colour_of(255, 255, 255);
constexpr uint32_t black = colour_of(0, 0, 0);
constexpr uint32_t red = colour_of(255, 0, 0);
constexpr uint32_t green = colour_of(0, 255, 0);
constexpr uint32_t blue = colour_of(0, 0, 255);

// Window styles, as the system numbers them.
constexpr long long style_caption = 0x00C00000, style_system_menu = 0x00080000,
                    style_sizing_border = 0x00040000, style_minimise_box = 0x00020000,
                    style_maximise_box = 0x00010000;

std::string command(const char* verb, std::initializer_list<long long> numbers) {
  std::string s = verb;
  for (long long n : numbers) s += " " + std::to_string(n);
  return s;
}

// A colour as the program packs it (red in the low byte) is what the test helpers use too.
long long packed(uint32_t colour) { return colour; }

class wine_window_test : public ::testing::Test {
 protected:
  void start(int width = 1280, int height = 1024) {
    server_ = std::make_unique<private_x_server>(width, height);
    ASSERT_TRUE(server_->started()) << "Xvfb did not start";
    look_ = std::make_unique<x_looker>(server_->name());
    ASSERT_NE(look_->display(), nullptr);
    probe_ = std::make_unique<wine_probe>(server_->name());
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
    for (int i = 0; i < 1000; ++i) {
      Window w = look_->find_window(name);
      XWindowAttributes a;
      if (w != 0 && XGetWindowAttributes(look_->display(), w, &a) && a.map_state == IsViewable)
        return w;
      usleep(10000);
    }
    return 0;
  }
  void open_with_status_bar() {
    ASSERT_EQ(ask1("open 800 423"), 1);
    ASSERT_EQ(ask1("status"), 1);
  }
  // A client message to the window, as a window manager sends it for its close box.
  void send_protocol(Window id, const char* protocol) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = id;
    ev.xclient.message_type = look_->atom("WM_PROTOCOLS");
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(look_->atom(protocol));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(look_->display(), id, False, NoEventMask, &ev);
    XSync(look_->display(), False);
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

// The set-up as the program runs it: during its 2000 ms pause the screen shows the white view
// and the four status fields with their first contents; nothing waits for a message.
TEST_F(wine_window_test, set_up_shows_white_view_and_four_status_fields_during_the_pause) {
  start();
  probe_->send("setup");
  Window id = our_window();
  ASSERT_NE(id, 0u);
  auto ready = [](const screen_grab& g) {
    for (int y = 0; y < 400; y += 7)
      for (int x = 0; x < 800; x += 7)
        if (g.at(x, y) != white) return false;
    return !dark_columns(g, 0, 200).empty() && !dark_columns(g, 451, 600).empty() &&
           !dark_columns(g, 601, 800).empty();
  };
  screen_grab g = look_->grab_until(id, 0, 0, 800, 423, ready);
  ASSERT_TRUE(ready(g)) << "the set-up never showed the white view with the status texts";
  std::vector<long long> answer;
  EXPECT_FALSE(probe_->answer(&answer, 0)) << "the set-up was over before the screen showed it";
  EXPECT_EQ(count_of(look_->grab(id, 0, 0, 800, 400), white), 800 * 400)
      << "the view is not all white";

  screen_grab bar = look_->grab(id, 0, 400, 800, 23);
  std::vector<int> field0 = dark_columns(bar, 0, 350);
  ASSERT_FALSE(field0.empty()) << "no \"starte Tests...\"";
  EXPECT_LT(field0.front(), 12) << "text is not left-aligned";
  EXPECT_LT(field0.back(), 200);
  std::vector<int> field2 = dark_columns(bar, 451, 600);
  ASSERT_FALSE(field2.empty()) << "no \"0 Werte/sek\"";
  EXPECT_LT(field2.front(), 451 + 12);
  std::vector<int> field3 = dark_columns(bar, 601, 800);
  ASSERT_FALSE(field3.empty()) << "no \"0 FPS\"";
  EXPECT_LT(field3.front(), 601 + 12);

  ASSERT_TRUE(probe_->answer(&answer, 10000)) << "the set-up did not end";
  EXPECT_EQ(answer.at(0), 1);
  // The fields end at 350, 450, 600 and 800; the bar lies along the bottom edge.
  std::vector<long long> parts = probe_->ask("parts");
  ASSERT_EQ(parts.size(), 6u);
  EXPECT_EQ(std::vector<long long>(parts.begin(), parts.begin() + 4),
            (std::vector<long long>{350, 450, 600, 800}));
  EXPECT_EQ(parts[5], 423);
  EXPECT_GE(parts[5] - parts[4], 18);
}

TEST_F(wine_window_test, progress_fills_its_bar_in_proportion) {
  start();
  open_with_status_bar();
  Window id = our_window();
  ASSERT_NE(id, 0u);
  const int row = 411;  // the middle row of the status bar
  auto bar_row = [&](const std::function<bool(const screen_grab&)>& check) {
    return look_->grab_until(id, 350, row, 100, 1, check);
  };
  // Under Wine only the filled columns are checked, not that the rest shows the empty colour.
  expect_progress_field(
      bar_row,
      [&](long long value) { ASSERT_EQ(ask1(command("progress 1", {value})), 1); },
      /*two_colours=*/false);
}

// Every way of asking the window to close gives event 16 at a poll; other messages do not;
// the window stays open after the request.
TEST_F(wine_window_test, close_requests_arrive_as_event_16) {
  start();
  ASSERT_EQ(ask1("open 800 423"), 1);
  Window id = our_window();
  ASSERT_NE(id, 0u);
  ask1("poll_for 300");  // what the opening left queued
  struct request_case {
    const char* name;
    std::function<void()> make;
    bool closes;
  };
  const request_case cases[] = {
      {"WM_TAKE_FOCUS", [&] { send_protocol(id, "WM_TAKE_FOCUS"); }, false},
      {"close box (WM_DELETE_WINDOW)", [&] { send_protocol(id, "WM_DELETE_WINDOW"); }, true},
      {"Close in the window menu", [&] { EXPECT_EQ(ask1("sysclose"), 1); }, true},
      {"Alt+F4", [&] { EXPECT_EQ(ask1("altf4"), 1); }, true},
      {"close box again", [&] { send_protocol(id, "WM_DELETE_WINDOW"); }, true},
  };
  for (const auto& c : cases) {
    c.make();
    long long event = ask1(c.closes ? "poll_for 5000" : "poll_for 500");
    EXPECT_EQ(event == 16, c.closes) << c.name << " gave " << event;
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

// The view shows the image as it was when handed over, in the right colours, and follows
// later changes only when it is handed the image again.
TEST_F(wine_window_test, view_shows_the_image_as_last_handed) {
  start();
  ASSERT_EQ(ask1("open 800 423"), 1);
  Window id = our_window();
  ASSERT_NE(id, 0u);
  ASSERT_EQ(ask1("image 800 400"), 0);
  ASSERT_EQ(ask1("view 0 0 800 400 0"), 1);
  screen_grab g = look_->grab_until(
      id, 0, 0, 800, 400, [](const screen_grab& s) { return count_of(s, black) == 800 * 400; });
  EXPECT_EQ(count_of(g, black), 800 * 400) << "a new image is not all black";

  ASSERT_EQ(ask1("target 0"), 1);
  ASSERT_EQ(ask1(command("box 0 0 800 400", {packed(white)})), 1);
  usleep(200000);
  g = look_->grab(id, 0, 0, 800, 400);
  EXPECT_EQ(count_of(g, black), 800 * 400) << "drawing on the image reached the screen";

  ask1("stop");
  ask1("show 0");
  ask1("target 0");
  g = look_->grab_until(id, 0, 0, 800, 400,
                        [](const screen_grab& s) { return count_of(s, white) == 800 * 400; });
  EXPECT_EQ(count_of(g, white), 800 * 400);

  struct colour_case {
    uint32_t value;  // as the program packs it
    uint32_t shown;
  };
  const colour_case colours[] = {
      {0x0000FF, red},
      {0x00FF00, green},
      {0xFF0000, blue},
      {0x030201, colour_of(1, 2, 3)},
      {0x3264C8, colour_of(200, 100, 50)},
  };
  for (size_t i = 0; i < sizeof colours / sizeof colours[0]; ++i)
    ask1(command("box", {10 + 20 * static_cast<long long>(i), 10, 10, 10, colours[i].value}));
  ask1(command("line -1 210 0 200", {0xFF0000}));
  ask1(command("line 799 300 800 301", {0xFF0000}));
  ask1(command("line 5 7 5 7", {0xFF0000}));
  ask1(command("line 3 30 6 30", {0xFF0000}));
  usleep(200000);
  g = look_->grab(id, 0, 0, 800, 400);
  EXPECT_EQ(count_of(g, white), 800 * 400) << "the view followed the image without a hand-over";

  ask1("stop");
  ask1("show 0");
  ask1("target 0");
  g = look_->grab_until(id, 0, 0, 800, 400,
                        [](const screen_grab& s) { return s.at(799, 300) == blue; });
  for (size_t i = 0; i < sizeof colours / sizeof colours[0]; ++i) {
    int x = 10 + 20 * static_cast<int>(i);
    EXPECT_EQ(g.at(x, 10), colours[i].shown) << "colour " << std::hex << colours[i].value;
    EXPECT_EQ(g.at(x + 9, 19), colours[i].shown);
    EXPECT_EQ(g.at(x + 10, 10), white);
    EXPECT_EQ(g.at(x, 20), white);
  }
  // Lines: both end points, one pixel for equal ones, cut at the edges without wrapping.
  EXPECT_EQ(count_of(g, blue), 100 + 6 + 1 + 1 + 4);  // the blue box and the lines
  for (int y = 200; y <= 205; ++y) EXPECT_EQ(g.at(0, y), blue);
  EXPECT_EQ(g.at(799, 300), blue);
  EXPECT_EQ(g.at(5, 7), blue);
  for (int x = 3; x <= 6; ++x) EXPECT_EQ(g.at(x, 30), blue);
  EXPECT_EQ(g.at(0, 302), white) << "the line into column 800 wrapped to the next row";
}

// Drawing on the window goes straight to the screen, over the view and the status bar, both
// end points of every line included; after stop_drawing nothing more is drawn.
TEST_F(wine_window_test, drawing_on_the_window_covers_view_and_status_bar) {
  start();
  open_with_status_bar();
  ASSERT_EQ(ask1("image 800 400"), 0);
  ASSERT_EQ(ask1("view 0 0 800 400 0"), 1);
  Window id = our_window();
  ASSERT_NE(id, 0u);

  ask1("target window");
  ask1(command("box 0 0 800 400", {0xFF0000}));
  ask1(command("line 0 410 799 410", {0x0000FF}));
  ask1(command("line 100 100 200 200", {0x00FF00}));
  ask1(command("line 300 150 310 150", {0x00FF00}));
  ask1(command("line 5 7 5 7", {0x0000FF}));
  // Each call has handed its pixels to the X server before it answered. The server may still
  // be working through Wine's requests when this test's own connection asks for the screen;
  // it handles one client's requests in order, so once the last line's pixel shows, all the
  // earlier drawing shows too.
  screen_grab g = look_->grab_until(id, 0, 0, 800, 423,
                                    [](const screen_grab& s) { return s.at(5, 7) == red; });
  int not_drawn = 0;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 800; ++x) {
      uint32_t expected = blue;
      if (x >= 100 && x <= 200 && x - 100 == y - 100) expected = green;
      if (y == 150 && x >= 300 && x <= 310) expected = green;
      if (x == 5 && y == 7) expected = red;
      not_drawn += g.at(x, y) != expected;
    }
  EXPECT_EQ(not_drawn, 0);
  for (int x = 0; x < 800; ++x) EXPECT_EQ(g.at(x, 410), red) << "column " << x;
  EXPECT_NE(g.at(400, 409), red);
  EXPECT_NE(g.at(400, 411), red);
  EXPECT_EQ(g.at(311, 150), blue) << "a line went past its end point";

  ask1("stop");
  ask1(command("box 0 400 800 23", {0x00FF00}));
  ask1(command("line 0 405 799 405", {0x00FF00}));
  usleep(200000);
  g = look_->grab(id, 0, 400, 800, 23);
  EXPECT_EQ(count_of(g, green), 0) << "drawn after stop_drawing";
  EXPECT_EQ(g.at(400, 10), red);
}

// When the view is repainted without a hand-over (uncovered, or asked to by the system), it
// shows the picture of the last hand-over, never the image's later changes.
TEST_F(wine_window_test, repainted_view_shows_the_last_handed_picture) {
  start();
  open_with_status_bar();
  ask1("progress 1 40");
  ASSERT_EQ(ask1("image 800 400"), 0);
  ASSERT_EQ(ask1("view 0 0 800 400 0"), 1);
  Window id = our_window();
  ASSERT_NE(id, 0u);
  ask1("target 0");
  ask1(command("box 0 0 800 400", {0xFFFFFF}));
  ask1(command("line 0 0 799 399", {0x0000FF}));
  ask1(command("box 0 0 400 400", {0x00FF00}));
  ask1("stop");
  ask1("show 0");
  ask1("target 0");
  ask1(command("box 0 0 800 400", {0x000000}));  // not handed over
  screen_grab before = look_->grab_until(
      id, 0, 0, 800, 423, [](const screen_grab& s) { return s.at(100, 100) == green; });
  ASSERT_EQ(before.at(100, 100), green);
  ASSERT_EQ(before.at(500, 250), red);

  // Another window over the whole client area, then gone again.
  look_->cover(id, 800, 423, 100);
  // The system's own repaint of the view, handled at the next polls.
  ASSERT_EQ(ask1("invalidate_view"), 1);
  ask1("poll_for 300");
  auto same = [&](const screen_grab& s) {
    int changed = 0;
    for (size_t i = 0; i < s.colours.size(); ++i) changed += s.colours[i] != before.colours[i];
    return changed;
  };
  screen_grab after =
      look_->grab_until(id, 0, 0, 800, 423, [&](const screen_grab& s) { return same(s) == 0; });
  EXPECT_EQ(same(after), 0) << "view or status bar not repainted as they were";
}

// After close_window the window is gone and the program's further calls are harmless; a new
// window can be opened; releasing twice is safe.
TEST_F(wine_window_test, close_window_removes_window_and_keeps_the_image) {
  start();
  open_with_status_bar();
  ASSERT_EQ(ask1("image 800 400"), 0);
  ASSERT_EQ(ask1("view 0 0 800 400 0"), 1);
  ASSERT_NE(our_window(), 0u);
  ask1("target 0");
  ASSERT_EQ(ask1("close"), 1);
  bool gone = false;
  for (int i = 0; i < 500 && !gone; ++i) {
    gone = look_->find_window(title) == 0;
    if (!gone) usleep(10000);
  }
  EXPECT_TRUE(gone) << "the window is still on the X server";
  const char* after_close[] = {
      "box 0 0 10 10 255", "line 0 0 9 9 255", "text 0 x", "progress 1 50", "show 0",
      "target window",     "line 0 0 9 9 255", "stop",     "close"};
  for (const char* c : after_close) EXPECT_EQ(ask1(c), 1) << c;
  EXPECT_NE(ask1("poll"), 16);
  EXPECT_EQ(ask1("status"), 0);
  ASSERT_EQ(ask1("open 800 423"), 1);
  EXPECT_NE(our_window(), 0u);
  EXPECT_EQ(ask1("release"), 1);
  EXPECT_EQ(ask1("release"), 1);
  for (int i = 0; i < 500 && look_->find_window(title) != 0; ++i) usleep(10000);
  EXPECT_EQ(look_->find_window(title), 0u);
  EXPECT_EQ(ask1("quit"), 0);
  EXPECT_EQ(probe_->wait_exit(20000), 0);
}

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

TEST(wine_window_without_display, opens_nothing_and_releases_safely) {
  wine_probe probe("none");
  ASSERT_TRUE(probe.started());
  EXPECT_EQ(probe.ask1("open 800 423"), 0);
  EXPECT_EQ(probe.ask1("status"), 0);
  EXPECT_EQ(probe.ask1("text 0 x"), 1);
  EXPECT_EQ(probe.ask1("poll"), 0);
  EXPECT_EQ(probe.ask1("release"), 1);
  EXPECT_EQ(probe.ask1("release"), 1);
  EXPECT_FALSE(probe.failed());
  EXPECT_EQ(probe.ask1("quit"), 0);
  EXPECT_EQ(probe.wait_exit(20000), 0);
}

}  // namespace
