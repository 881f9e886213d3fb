// The window layer's contract, once for every backend (see window_contract.h): the set-up of
// the benchmark window, the status bar, close requests, the view and its hand-overs, drawing on
// the window, repainting after being uncovered, closing and releasing, and no display.
#include "window_contract.h"

#include <unistd.h>

#include <cstdlib>

const char* const window_contract::title = "Vantor 2D-Drawing-Test";

namespace {

constexpr uint32_t white = colour_of(255, 255, 255);
constexpr uint32_t black = colour_of(0, 0, 0);
constexpr uint32_t red = colour_of(255, 0, 0);
constexpr uint32_t green = colour_of(0, 255, 0);
constexpr uint32_t blue = colour_of(0, 0, 255);

}  // namespace

void window_contract::start(int width, int height) {
  const window_backend& backend = GetParam();
  server_ = std::make_unique<private_x_server>(width, height, backend.depth,
                                               backend.server_options);
  ASSERT_TRUE(server_->started()) << "Xvfb did not start";
  look_ = std::make_unique<x_looker>(server_->name());
  ASSERT_NE(look_->display(), nullptr);
  driver_ = backend.start(server_->name());
  ASSERT_NE(driver_, nullptr);
}

void window_contract::TearDown() {
  // Before the server goes: a vanished server ends an X11 program on purpose.
  driver_.reset();
  look_.reset();
  server_.reset();
}

Window window_contract::our_window(const char* name) {
  return look_->wait_for_shown_window(name, 10000);
}

void window_contract::settle() { usleep(200000); }

// The set-up as the program runs it: during its 2000 ms pause the screen shows the white view
// and the four status fields with their first contents; nothing waits for a message.
TEST_P(window_contract, set_up_shows_white_view_and_four_status_fields_during_the_pause) {
  start();
  layer().start_set_up();
  Window id = our_window();
  ASSERT_NE(id, 0u);
  auto ready = [](const screen_grab& g) {
    for (int y = 0; y < 400; y += 7)
      for (int x = 0; x < 800; x += 7)
        if (g.at(x, y) != white) return false;
    return !dark_columns(g, 0, 200).empty() && !dark_columns(g, 451, 600).empty() &&
           !dark_columns(g, 601, 800).empty();
  };
  screen_grab g = look().grab_until(id, 0, 0, 800, 423, ready);
  ASSERT_TRUE(ready(g)) << "the set-up never showed the white view with the status texts";
  bool result = false;
  EXPECT_FALSE(layer().set_up_done(0, &result))
      << "the set-up was over before the screen showed it";
  EXPECT_EQ(count_of(look().grab(id, 0, 0, 800, 400), white), 800 * 400)
      << "the view is not all white";

  screen_grab bar = look().grab(id, 0, 400, 800, 23);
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

  ASSERT_TRUE(layer().set_up_done(10000, &result)) << "the set-up did not end";
  EXPECT_TRUE(result);
}

TEST_P(window_contract, progress_fills_its_bar_in_proportion) {
  start();
  ASSERT_TRUE(layer().open(800, 423, title));
  ASSERT_TRUE(layer().status_bar());
  Window id = our_window();
  ASSERT_NE(id, 0u);
  const int row = 411;  // the middle row of the status bar
  auto bar_row = [&](const std::function<bool(const screen_grab&)>& check) {
    return look().grab_until(id, 350, row, 100, 1, check);
  };
  expect_progress_field(bar_row, [&](long long value) { layer().progress(1, value); },
                        GetParam().progress_in_two_colours);
}

// A window manager asks the window to close with a WM_PROTOCOLS client message (the close
// box); only WM_DELETE_WINDOW is a close request, it gives event 16 at a poll, and the window
// stays open after it.
TEST_P(window_contract, close_request_arrives_as_event_16) {
  start();
  ASSERT_TRUE(layer().open(800, 423, title));
  Window id = our_window();
  ASSERT_NE(id, 0u);
  layer().drain();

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
    look().send_protocol(id, c.protocol);

    int event = layer().poll_for(c.closes || GetParam().reports_every_message ? 5000 : 500);
    if (GetParam().reports_every_message) {
      ASSERT_NE(event, 0) << c.protocol << " never arrived";
    }
    EXPECT_EQ(event == 16, c.closes) << c.protocol << " gave " << event;
  }
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(look().display(), id, &attributes));
  EXPECT_EQ(attributes.map_state, IsViewable) << "the window closed by itself";
}

// After close_window the window is gone and the program's further calls are harmless; a new
// window can be opened; releasing twice is safe.
TEST_P(window_contract, close_window_removes_window_and_keeps_the_image) {
  start();
  ASSERT_TRUE(layer().open(800, 423, title));
  ASSERT_TRUE(layer().status_bar());
  ASSERT_EQ(layer().image(800, 400), 0);
  ASSERT_TRUE(layer().view(0, 0, 800, 400, 0));
  ASSERT_NE(our_window(), 0u);
  layer().target(0);
  layer().close();
  bool gone = false;
  for (int i = 0; i < 500 && !gone; ++i) {
    gone = look().find_window(title) == 0;
    if (!gone) usleep(10000);
  }
  EXPECT_TRUE(gone) << "the window is still on the X server";
  // The program goes on with calls that no longer have a window.
  layer().box(0, 0, 10, 10, 255);
  layer().line(0, 0, 9, 9, 255);
  layer().text(0, "x");
  layer().progress(1, 50);
  layer().show(0);
  layer().target_window();
  layer().line(0, 0, 9, 9, 255);
  layer().stop();
  layer().close();
  EXPECT_NE(layer().poll(), 16);
  EXPECT_FALSE(layer().status_bar());
  ASSERT_TRUE(layer().open(800, 423, title));
  EXPECT_NE(our_window(), 0u);
  layer().release();
  layer().release();
  for (int i = 0; i < 500 && look().find_window(title) != 0; ++i) usleep(10000);
  EXPECT_EQ(look().find_window(title), 0u);
  EXPECT_TRUE(layer().ends_cleanly());
}

TEST_P(window_contract, without_display_opens_nothing_and_releases_safely) {
  std::unique_ptr<window_driver> layer = GetParam().start("");
  ASSERT_NE(layer, nullptr);
  EXPECT_FALSE(layer->open(800, 423, title));
  EXPECT_FALSE(layer->status_bar());
  layer->text(0, "x");
  EXPECT_EQ(layer->poll(), 0);
  layer->release();
  layer->release();
  EXPECT_TRUE(layer->ends_cleanly());
}

// The view shows the image as it was when handed over, in the right colours, and follows
// later changes only when it is handed the image again.
TEST_P(screen_contract, view_shows_the_image_as_last_handed) {
  start();
  ASSERT_TRUE(layer().open(800, 423, title));
  Window id = our_window();
  ASSERT_NE(id, 0u);
  ASSERT_EQ(layer().image(800, 400), 0);
  ASSERT_TRUE(layer().view(0, 0, 800, 400, 0));
  screen_grab g = look().grab_until(id, 0, 0, 800, 400, [&](const screen_grab& s) {
    return count_of(s, shown(black)) == 800 * 400;
  });
  EXPECT_EQ(count_of(g, shown(black)), 800 * 400) << "a new image is not all black";

  layer().target(0);
  layer().box(0, 0, 800, 400, white);
  settle();
  g = look().grab(id, 0, 0, 800, 400);
  EXPECT_EQ(count_of(g, shown(black)), 800 * 400) << "drawing on the image reached the screen";

  layer().stop();
  layer().show(0);
  layer().target(0);
  g = look().grab_until(id, 0, 0, 800, 400, [&](const screen_grab& s) {
    return count_of(s, shown(white)) == 800 * 400;
  });
  EXPECT_EQ(count_of(g, shown(white)), 800 * 400);

  // Colours: red sits in the low byte of a colour value.
  const uint32_t colours[] = {red, green, blue, colour_of(1, 2, 3), colour_of(200, 100, 50)};
  for (size_t i = 0; i < sizeof colours / sizeof colours[0]; ++i)
    layer().box(10 + 20 * static_cast<int>(i), 10, 10, 10, colours[i]);
  layer().line(-1, 210, 0, 200, blue);
  layer().line(799, 300, 800, 301, blue);
  layer().line(5, 7, 5, 7, blue);
  layer().line(3, 30, 6, 30, blue);
  settle();
  g = look().grab(id, 0, 0, 800, 400);
  EXPECT_EQ(count_of(g, shown(white)), 800 * 400)
      << "the view followed the image without a hand-over";

  layer().stop();
  layer().show(0);
  layer().target(0);
  g = look().grab_until(id, 0, 0, 800, 400,
                        [&](const screen_grab& s) { return s.at(799, 300) == shown(blue); });
  for (size_t i = 0; i < sizeof colours / sizeof colours[0]; ++i) {
    int x = 10 + 20 * static_cast<int>(i);
    EXPECT_EQ(g.at(x, 10), shown(colours[i])) << "colour " << std::hex << colours[i];
    EXPECT_EQ(g.at(x + 9, 19), shown(colours[i]));
    EXPECT_EQ(g.at(x + 10, 10), shown(white));
    EXPECT_EQ(g.at(x, 20), shown(white));
  }
  // Lines: both end points, one pixel for equal ones, cut at the edges without wrapping.
  EXPECT_EQ(count_of(g, shown(blue)), 100 + 6 + 1 + 1 + 4) << "the blue box and the lines";
  for (int y = 200; y <= 205; ++y) EXPECT_EQ(g.at(0, y), shown(blue));
  EXPECT_EQ(g.at(799, 300), shown(blue));
  EXPECT_EQ(g.at(5, 7), shown(blue));
  for (int x = 3; x <= 6; ++x) EXPECT_EQ(g.at(x, 30), shown(blue));
  // In memory, (800, 301) is where row 302 begins.
  EXPECT_EQ(g.at(0, 302), shown(white)) << "the line into column 800 wrapped to the next row";
}

// Every hand-over shows all that was drawn on the image so far, however the drawings and
// hand-overs alternate: nothing drawn earlier is lost, nothing drawn later shows early.
TEST_P(screen_contract, hand_overs_keep_everything_drawn_before) {
  start();
  ASSERT_TRUE(layer().open(800, 423, title));
  ASSERT_EQ(layer().image(800, 400), 0);
  ASSERT_TRUE(layer().view(0, 0, 800, 400, 0));
  Window id = our_window();
  ASSERT_NE(id, 0u);

  // Each step draws one mark (or clears the whole image) and may hand the image over.
  struct step {
    int x, y, width, height;  // width 800 = the whole image
    uint32_t colour;
    bool hand_over;
  };
  const step steps[] = {
      {0, 0, 800, 400, white, true},
      {10, 10, 5, 5, red, true},
      {30, 10, 5, 5, green, true},
      {50, 10, 5, 5, blue, false},
      {70, 10, 5, 5, colour_of(255, 255, 0), true},
      {0, 0, 0, 0, 0, true},  // handed over again without drawing
      {0, 0, 0, 0, 0, true},
      {90, 10, 5, 5, colour_of(0, 255, 255), true},
      {0, 0, 800, 400, colour_of(10, 20, 30), false},
      {110, 10, 5, 5, colour_of(255, 0, 255), true},
      {130, 10, 5, 5, white, true},
  };
  std::vector<uint32_t> expected(800 * 400, shown(black));  // what the view should show
  std::vector<uint32_t> drawn(800 * 400, shown(black));     // what the image holds
  auto wrong = [&](const screen_grab& g) {
    int n = 0;
    for (size_t i = 0; i < expected.size(); ++i) n += g.colours[i] != expected[i];
    return n;
  };
  layer().target(0);
  int number = 0;
  for (const auto& st : steps) {
    ++number;
    if (st.width > 0) {
      layer().box(st.x, st.y, st.width, st.height, st.colour);
      for (int y = st.y; y < st.y + st.height; ++y)
        for (int x = st.x; x < st.x + st.width; ++x) drawn[y * 800 + x] = shown(st.colour);
    }
    if (st.hand_over) {
      layer().stop();
      layer().show(0);
      layer().target(0);
      expected = drawn;
    } else {
      settle();
    }
    screen_grab g = look().grab_until(id, 0, 0, 800, 400,
                                      [&](const screen_grab& s) { return wrong(s) == 0; });
    EXPECT_EQ(wrong(g), 0) << "after step " << number;
  }
}

// Drawing on the window goes straight to the screen, over the view and the status bar, both
// end points of every line included, with no further call of the program needed; after
// stop_drawing nothing more is drawn.
TEST_P(screen_contract, drawing_on_the_window_covers_view_and_status_bar) {
  start();
  ASSERT_TRUE(layer().open(800, 423, title));
  ASSERT_TRUE(layer().status_bar());
  ASSERT_EQ(layer().image(800, 400), 0);
  ASSERT_TRUE(layer().view(0, 0, 800, 400, 0));
  Window id = our_window();
  ASSERT_NE(id, 0u);

  layer().target_window();
  layer().box(0, 0, 800, 400, blue);
  layer().line(0, 410, 799, 410, red);
  layer().line(100, 100, 200, 200, green);
  layer().line(300, 150, 310, 150, green);
  layer().line(5, 7, 5, 7, red);
  // The X server handles one client's requests in order, so once the last line's pixel
  // shows, all the earlier drawing shows too.
  screen_grab g = look().grab_until(id, 0, 0, 800, 423,
                                    [&](const screen_grab& s) { return s.at(5, 7) == shown(red); });
  ASSERT_EQ(g.at(5, 7), shown(red)) << "drawing on the window did not reach the screen";
  int not_drawn = 0;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 800; ++x) {
      uint32_t expected = blue;
      if (x >= 100 && x <= 200 && x - 100 == y - 100) expected = green;
      if (y == 150 && x >= 300 && x <= 310) expected = green;
      if (x == 5 && y == 7) expected = red;
      not_drawn += g.at(x, y) != shown(expected);
    }
  EXPECT_EQ(not_drawn, 0);
  for (int x = 0; x < 800; ++x) EXPECT_EQ(g.at(x, 410), shown(red)) << "column " << x;
  EXPECT_NE(g.at(400, 409), shown(red));
  EXPECT_NE(g.at(400, 411), shown(red));
  EXPECT_EQ(g.at(311, 150), shown(blue)) << "a line went past its end point";

  layer().stop();
  layer().box(0, 400, 800, 23, green);
  layer().line(0, 405, 799, 405, green);
  settle();
  g = look().grab(id, 0, 400, 800, 23);
  EXPECT_EQ(count_of(g, shown(green)), 0) << "drawn after stop_drawing";
  EXPECT_EQ(g.at(400, 10), shown(red));
}

// After the window was covered, the view shows the last handed image again (not what was
// drawn over it, not the image's later changes) and the status bar its fields.
TEST_P(screen_contract, uncovered_window_shows_the_last_handed_image_and_the_status_bar) {
  start();
  ASSERT_TRUE(layer().open(800, 423, title));
  ASSERT_TRUE(layer().status_bar());
  layer().progress(1, 40);
  ASSERT_EQ(layer().image(800, 400), 0);
  ASSERT_TRUE(layer().view(0, 0, 800, 400, 0));
  Window id = our_window();
  ASSERT_NE(id, 0u);
  // Handed over: white with a red diagonal and a green left half. Not handed over: black.
  layer().target(0);
  layer().box(0, 0, 800, 400, white);
  layer().line(0, 0, 799, 399, red);
  layer().box(0, 0, 400, 400, green);
  layer().stop();
  layer().show(0);
  layer().target(0);
  layer().box(0, 0, 800, 400, black);
  layer().stop();
  screen_grab before = look().grab_until(id, 0, 0, 800, 423, [&](const screen_grab& s) {
    return s.at(100, 100) == shown(green);
  });
  ASSERT_EQ(before.at(100, 100), shown(green));
  ASSERT_EQ(before.at(500, 250), shown(red));

  if (GetParam().repaints_view_from_the_image) {
    // On the screen only: blue over everything.
    layer().target_window();
    layer().box(0, 0, 800, 423, blue);
    layer().stop();
    screen_grab covered = look().grab_until(id, 0, 0, 800, 423, [&](const screen_grab& s) {
      return s.at(799, 422) == shown(blue);
    });
    ASSERT_EQ(covered.at(799, 422), shown(blue));
  }

  // Another window over the whole client area, then gone again.
  look().cover(id, 800, 423, GetParam().cover_ms);
  ASSERT_TRUE(layer().repaint_after_uncovering());
  auto changed = [&](const screen_grab& s) {
    int n = 0;
    for (size_t i = 0; i < s.colours.size(); ++i) n += s.colours[i] != before.colours[i];
    return n;
  };
  screen_grab after =
      look().grab_until(id, 0, 0, 800, 423, [&](const screen_grab& s) { return changed(s) == 0; });
  int view_wrong = 0, bar_changed = 0;
  for (int y = 0; y < 423; ++y)
    for (int x = 0; x < 800; ++x)
      (y < 400 ? view_wrong : bar_changed) += after.at(x, y) != before.at(x, y);
  EXPECT_EQ(view_wrong, 0) << "view not repainted from the last handed image";
  EXPECT_EQ(bar_changed, 0) << "status bar not repainted";
}
