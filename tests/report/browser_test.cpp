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

#include <nlohmann/json.hpp>

#include "document.h"
#include "environment_warnings.h"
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

// Where the browser laid the page out at a window width: a copy of the page gets a script that
// writes the boxes it measures into the document, which Chromium then gives back.
nlohmann::json layout_at(const temp_dir& dir, const std::string& name, const std::string& html,
                         int width) {
  const std::string measure =
      "<script>(function(){"
      "function box(e){var r=e.getBoundingClientRect();"
      "return {top:r.top+scrollY,left:r.left,right:r.right,bottom:r.bottom+scrollY,"
      "scroll:e.scrollWidth,client:e.clientWidth};}"
      "var out={width:innerWidth,charts:[],tables:[],warnings:[],legend:[]};"
      "document.querySelectorAll('svg.chart').forEach(function(e){out.charts.push(box(e));});"
      "document.querySelectorAll('table').forEach(function(e){out.tables.push(box(e));});"
      "document.querySelectorAll('section.warnings').forEach(function(e){"
      "out.warnings.push(box(e));});"
      "document.querySelectorAll('.legend').forEach(function(e){var b=box(e);"
      "b.text=e.textContent;out.legend.push(b);});"
      "var p=document.createElement('pre');p.id='layout';p.textContent=JSON.stringify(out);"
      "document.body.appendChild(p);})();</script>";
  std::string page = html;
  page.insert(page.rfind("</body>"), measure);
  const std::string path = dir.file(name);
  EXPECT_EQ(report::write_file(path, page), "");
  const browser_answer dom = open_in_chromium(
      dir, path, "--window-size=" + std::to_string(width) + ",1000 --dump-dom");
  EXPECT_EQ(dom.status, 0) << dom.log;
  const std::string start = "<pre id=\"layout\">";
  const size_t at = dom.out.find(start);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no layout came back: " << dom.out;
    return nlohmann::json::object();
  }
  const size_t end = dom.out.find("</pre>", at);
  std::string text = dom.out.substr(at + start.size(), end - at - start.size());
  for (const auto& [entity, ch] : {std::pair<std::string, std::string>{"&lt;", "<"},
                                   {"&gt;", ">"}, {"&amp;", "&"}})
    for (size_t k = text.find(entity); k != std::string::npos; k = text.find(entity, k + 1))
      text.replace(k, entity.size(), ch);
  return nlohmann::json::parse(text);
}

// A result of six figures, runs of a virtual machine, and four of them side by side.
std::vector<report::result> four_results() {
  std::vector<report::result> out;
  for (int k = 0; k < 4; ++k) {
    report::result r = fixture_result();
    r.label = "build " + std::to_string(k + 1) + (k == 3 ? " in a virtual machine" : "");
    r.env.vm = k == 3 ? "kvm" : "none";
    r.warnings = report::environment_warnings(r.env);
    const int64_t f = 1000 + 37 * k;
    r.figures = {figure("test_1", "ms", false, {2107495 * f / 1000, 2047692 * f / 1000, 2167299 * f / 1000}),
                 figure("test_2", "ms", false, {3540 * f / 1000, 3551, 3522}),
                 figure("test_3", "ms", false, {31, 33, 30}),
                 figure("drawing_1_graphs", "graphs/s", true, {101, 99, 100}),
                 figure("drawing_1_values", "values/s", true, {10187779 * f / 1000, 10100000, 10250000}),
                 figure("drawing_2_graphs", "graphs/s", true, {340, 352, 347})};
    out.push_back(r);
  }
  return out;
}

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

TEST(report_browser, the_page_leads_with_warnings_and_fits_a_wide_screen) {
  ASSERT_TRUE(chromium_installed()) << "chromium is missing: scripts/install-deps test";
  temp_dir dir;
  const std::vector<report::result> results = four_results();
  const std::vector<std::string> names = {"build 1", "build 2", "build 3", "build 4 in a VM"};
  const std::string result_page = report::render_html(report::document_of(results[3]));
  const std::string table_page = report::render_html(report::document_of(results, names));

  const nlohmann::json wide = layout_at(dir, "result-1400.html", result_page, 1400);
  ASSERT_FALSE(wide.empty());
  ASSERT_GE(wide.at("charts").size(), 6u);
  // The warnings come before the first chart, and the legend is on the page.
  ASSERT_FALSE(wide.at("warnings").empty()) << wide.dump();
  EXPECT_LT(wide.at("warnings")[0].at("bottom").get<double>(),
            wide.at("charts")[0].at("top").get<double>()) << wide.dump();
  ASSERT_EQ(wide.at("legend").size(), 1u);
  EXPECT_GT(wide.at("legend")[0].at("bottom").get<double>() -
                wide.at("legend")[0].at("top").get<double>(), 5.0);
  EXPECT_NE(wide.at("legend")[0].at("text").get<std::string>().find("median"), std::string::npos);
  // At 1400 px charts share a row: the second starts level with the first, beside it.
  const nlohmann::json& first = wide.at("charts")[0];
  const nlohmann::json& second = wide.at("charts")[1];
  EXPECT_NEAR(second.at("top").get<double>(), first.at("top").get<double>(), 1.0) << wide.dump();
  EXPECT_GE(second.at("left").get<double>(), first.at("right").get<double>()) << wide.dump();
  // On a phone (as narrow as headless Chromium goes) each chart has the width to itself.
  const nlohmann::json narrow = layout_at(dir, "result-400.html", result_page, 400);
  ASSERT_GE(narrow.at("charts").size(), 2u);
  EXPECT_GT(narrow.at("charts")[1].at("top").get<double>(),
            narrow.at("charts")[0].at("bottom").get<double>() - 1) << narrow.dump();
  EXPECT_LE(narrow.at("charts")[0].at("right").get<double>(), narrow.at("width").get<double>())
      << narrow.dump();

  // Four results side by side: the table shows whole at 1400 px, nothing to scroll.
  const nlohmann::json table = layout_at(dir, "table-1400.html", table_page, 1400);
  ASSERT_FALSE(table.at("tables").empty());
  const nlohmann::json& figures = table.at("tables")[0];
  EXPECT_LE(figures.at("scroll").get<double>(), figures.at("client").get<double>() + 1)
      << table.dump();
  EXPECT_LE(figures.at("right").get<double>(), table.at("width").get<double>()) << table.dump();
  ASSERT_FALSE(table.at("warnings").empty());
  EXPECT_LT(table.at("warnings")[0].at("top").get<double>(), figures.at("top").get<double>());

  // The screenshots a person looks at.
  if (const char* keep = std::getenv("REPORT_KEEP_SCREENSHOTS")) {
    for (const auto& [name, html] : {std::pair<std::string, std::string>{"result", result_page},
                                     {"table", table_page}}) {
      const std::string path = dir.file(name + "-shot.html");
      ASSERT_EQ(report::write_file(path, html), "");
      open_in_chromium(dir, path,
                       "--window-size=1400,2200 --screenshot='" + std::string(keep) + "/" + name +
                           "-1400.png'");
    }
  }
}

}  // namespace
