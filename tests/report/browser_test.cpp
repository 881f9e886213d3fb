// The HTML page as a reader opens it: headless Chromium loads the page written from the
// shared fixture with every network name unresolvable, gives back the document it built and
// a screenshot, and reports no error on its console.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "document.h"
#include "figure_fixture.h"
#include "files.h"
#include "temp_files.h"

namespace {



size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

struct browser_answer {
  int status = -1;
  std::string out, log;
};

// Chromium as the test's own, on a fresh profile, with no way to reach the network: a page
// that needed anything beyond itself would show it as an error or a gap.
browser_answer open_in_chromium(const temp_dir& dir, const std::string& page,
                                const std::string& what) {
  const std::string profile = dir.file("profile-" + std::to_string(std::rand()));
  std::filesystem::create_directory(profile);
  const std::string command =
      "timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
      "--disable-background-networking --disable-component-update --disable-sync "
      "--disable-dev-shm-usage --host-resolver-rules='MAP * ~NOTFOUND' --enable-logging=stderr "
      "--v=0 --user-data-dir='" + profile + "' " + what + " 'file://" + page + "' >'" +
      dir.file("out") + "' 2>'" + dir.file("log") + "' </dev/null";
  const int st = std::system(command.c_str());
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, read_text(dir.file("out")), read_text(dir.file("log"))};
}

// What the page itself caused: a script error, a failed request, a console message.
std::string page_errors(const std::string& log) {
  std::istringstream lines(log);
  std::string line, errors;
  while (std::getline(lines, line))
    if (line.find("CONSOLE") != std::string::npos || line.find("net::ERR") != std::string::npos ||
        line.find("Uncaught") != std::string::npos)
      errors += line + "\n";
  return errors;
}

bool chromium_installed() { return std::system("command -v chromium >/dev/null 2>&1") == 0; }

TEST(report_browser, the_page_shows_its_tables_and_charts_without_errors) {
  ASSERT_TRUE(chromium_installed()) << "chromium is missing: scripts/install-deps test";
  temp_dir dir;
  const report::result r = fixture_result();
  report::result b = r;
  b.figures = {figure("test_1", "ms", false, {1800, 1810, 1790, 1805, 1795})};
  const report::comparison c = report::compare(r, b, "a.json", "b.json", 0.02);
  struct page {
    std::string name, html;
    size_t tables, charts, dots;
  };
  const page pages[] = {
      {"result.html", report::render_html(report::document_of(r)), 2, 2, 7},
      {"comparison.html", report::render_html(report::document_of(c)), 1, 2, 12},
  };
  for (const page& p : pages) {
    SCOPED_TRACE(p.name);
    const std::string path = dir.file(p.name);
    ASSERT_EQ(report::write_file(path, p.html), "");
    // The document the browser built from the page.
    const browser_answer dom = open_in_chromium(dir, path, "--dump-dom");
    ASSERT_EQ(dom.status, 0) << dom.log;
    EXPECT_EQ(page_errors(dom.log), "");
    EXPECT_EQ(count(dom.out, "<table>"), p.tables) << dom.out;
    EXPECT_EQ(count(dom.out, "<svg "), p.charts);
    EXPECT_EQ(count(dom.out, "class=\"run\""), p.dots);
    // Drawn: a screenshot of the requested size with something on it (a blank page of this
    // size compresses to a few kilobytes).
    const std::string shot = dir.file(p.name + ".png");
    const browser_answer drawn = open_in_chromium(
        dir, path, "--window-size=1000,1600 --screenshot='" + shot + "'");
    ASSERT_EQ(drawn.status, 0) << drawn.log;
    EXPECT_EQ(page_errors(drawn.log), "");
    const std::string png = read_text(shot);
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    auto be32 = [&](size_t at) {
      return (unsigned(uint8_t(png[at])) << 24) | (unsigned(uint8_t(png[at + 1])) << 16) |
             (unsigned(uint8_t(png[at + 2])) << 8) | unsigned(uint8_t(png[at + 3]));
    };
    EXPECT_EQ(be32(16), 1000u);  // IHDR width and height
    EXPECT_EQ(be32(20), 1600u);
    EXPECT_GT(png.size(), 30000u);
    if (const char* keep = std::getenv("REPORT_KEEP_SCREENSHOTS"))
      std::filesystem::copy_file(shot, std::string(keep) + "/" + p.name + ".png",
                                 std::filesystem::copy_options::overwrite_existing);
  }
  // The check of the browser's log finds a page's error when there is one.
  const std::string bad = dir.file("bad.html");
  ASSERT_EQ(report::write_file(bad, "<!DOCTYPE html><p>x</p><script>no_such_call();</script>"), "");
  EXPECT_NE(page_errors(open_in_chromium(dir, bad, "--dump-dom").log), "");
}

}  // namespace
