// benchmark_report.exe under Wine, as a Windows user runs it: against the fake program (a good
// and a failed run with its screen, a time limit, options refused as on Linux, Ctrl+Break),
// and one real console_benchmark.exe run read back from its result file; a stop through the
// run step below the command.
#include <gtest/gtest.h>
#include <windows.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "run.h"
#include "screens.h"

using nlohmann::json;

namespace {

// Under Wine a Linux path is the same path on drive Z:.
std::string windows_path(const std::string& unix_path) {
  std::string p = "Z:" + unix_path;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

const std::string report_exe = windows_path(BENCHMARK_REPORT);
const std::string fake = windows_path(FAKE_BENCHMARK);

std::string full_path(const std::string& name) {
  char buf[MAX_PATH];
  const DWORD n = GetFullPathNameA(name.c_str(), MAX_PATH, buf, nullptr);
  return std::string(buf, n);
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

struct outcome {
  DWORD status = 0;
  std::string out, err;
};

// A folder of the test's own, with the fake program's script in it.
struct workspace {
  std::string dir;
  explicit workspace(const std::string& name, const std::string& script = "") {
    dir = full_path(name);
    CreateDirectoryA(dir.c_str(), nullptr);
    for (const char* f : {"script.count", "script.child", "r.json", "r.md", "r.json.part", "r.md.part"})
      DeleteFileA(file(f).c_str());
    std::ofstream(file("script")) << script;
    SetEnvironmentVariableA("FAKE_BENCHMARK_SCRIPT", file("script").c_str());
  }
  std::string file(const std::string& name) const { return dir + "\\" + name; }
};

HANDLE inheritable_file(const std::string& path) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Starts the report with args; when_running (if any) is called with its process once it runs.
outcome run_report(const workspace& w, const std::string& args, DWORD flags = 0,
                   const std::function<void(const PROCESS_INFORMATION&)>& when_running = {},
                   DWORD limit_ms = 240000) {
  const std::string out_path = w.file("stdout.txt"), err_path = w.file("stderr.txt");
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = inheritable_file(out_path);
  si.hStdError = inheritable_file(err_path);
  std::string line = "\"" + report_exe + "\" " + args;
  PROCESS_INFORMATION pi{};
  outcome o;
  o.status = 9999;
  if (CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, flags, nullptr, w.dir.c_str(),
                     &si, &pi)) {
    if (when_running) when_running(pi);
    if (WaitForSingleObject(pi.hProcess, limit_ms) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 9998);
    GetExitCodeProcess(pi.hProcess, &o.status);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  CloseHandle(si.hStdOutput);
  CloseHandle(si.hStdError);
  o.out = read_text(out_path);
  o.err = read_text(err_path);
  return o;
}

std::string fake_console(const workspace& w) {
  return "--only console --console-program \"" + fake + "\" --json \"" + w.file("r.json") + "\"";
}

TEST(windows_report, a_good_and_a_failed_run_keep_figures_screen_and_environment) {
  workspace w("good_and_failed", "console 1500 2500 3500\nnofigures\nearly 3\n");
  const outcome o = run_report(w, "--runs 3 " + fake_console(w) + " --markdown \"" +
                                      w.file("r.md") + "\"");
  EXPECT_EQ(o.status, 1u) << o.err;  // a failed run fails the report, as on Linux
  EXPECT_NE(o.err.find("console_benchmark run 2 of 3 failed: shows no figure for"),
            std::string::npos) << o.err;
  EXPECT_NE(o.err.find("console_benchmark run 3 of 3 failed: ended with status 3 before its "
                       "closing line"), std::string::npos) << o.err;
  EXPECT_NE(o.out.find("1500"), std::string::npos) << o.out;
  const json j = json::parse(read_text(w.file("r.json")));
  EXPECT_EQ(j.at("complete"), true);
  ASSERT_EQ(j.at("runs").size(), 3u);
  EXPECT_EQ(j.at("runs")[0].at("ok"), true);
  EXPECT_EQ(j.at("runs")[0].at("figures").at("test_3"), 3500);
  EXPECT_EQ(j.at("runs")[1].at("ok"), false);
  EXPECT_EQ(j.at("runs")[2].at("ok"), false);
  // The failed run keeps the screen it showed. (A program that ends within a moment of its
  // start may take its screen with it: README, "How the report reads a screen on Windows".)
  const json& screen = j.at("runs")[1].at("screen");
  ASSERT_GE(screen.size(), 1u) << screen.dump();
  EXPECT_EQ(screen[0], "Performance-Test: Programmiersprache Korell");
  EXPECT_EQ(j.at("figures")[0].at("values"), json::array({1500}));
  const json& env = j.at("environment");
  EXPECT_EQ(env.at("under_wine"), true);
  EXPECT_TRUE(env.at("load_average_start").is_null());  // Linux's own facts are null here
  // console_benchmark on Windows times with the runtime's clock(): time since its start.
  EXPECT_EQ(env.at("programs")[0].at("clock"), "time since the process started");
  EXPECT_GT(env.at("programs")[0].at("clock_step_ms").get<double>(), 0);
  EXPECT_NE(read_text(w.file("r.md")).find("| console_benchmark |"), std::string::npos);
  EXPECT_FALSE(exists(w.file("r.json.part")));
}

TEST(windows_report, a_program_without_its_closing_line_is_ended_at_the_time_limit) {
  workspace w("time_limit", "hang\nconsole 10 20 30\n");
  const DWORD start = GetTickCount();
  const outcome o = run_report(w, "--runs 2 --timeout 2 " + fake_console(w));
  EXPECT_LT(GetTickCount() - start, 60000u);
  EXPECT_EQ(o.status, 1u) << o.err;
  EXPECT_NE(o.err.find("run 1 of 2 failed: no closing line after 2 s"), std::string::npos) << o.err;
  const json j = json::parse(read_text(w.file("r.json")));
  ASSERT_EQ(j.at("runs").size(), 2u);
  EXPECT_EQ(j.at("runs")[0].at("ok"), false);
  // The next run goes on.
  EXPECT_EQ(j.at("runs")[1].at("ok"), true) << j.at("runs")[1].dump() << "\n" << o.err;
}

TEST(windows_report, options_are_refused_with_the_linux_message_and_status) {
  workspace w("refused");
  struct row {
    std::string args, says;
  };
  const row rows[] = {
      {"--runs 0", "--runs: Value 0 not in range 1 to 1000"},
      {"--only both", "--only: both not in {console,drawing}"},
      {"--no-such-option", "The following argument was not expected: --no-such-option"},
      {"--compare a.json b.json --runs 5", "report: --runs does nothing with --compare, --table or --from"},
      {"--from a.json --label x", "report: --label does nothing with --compare, --table or --from"},
      {"--fail-if-worse 5", "--fail-if-worse requires --compare"},
      {"--plot chart.gif --from a.json", "report: chart.gif: a chart is .svg or .png"},
      {"--from missing.json", "missing.json: cannot be read"},
      {"--runs 1 --json \"" + w.file("no\\such\\folder\\r.json") + "\"", "does not exist"},
      // Windows has no rsvg-convert: a PNG is refused before anything runs.
      {"--runs 1 --plot chart.png", "report: chart.png: a PNG chart needs rsvg-convert"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.args);
    const outcome o = run_report(w, r.args);
    EXPECT_EQ(o.status, 2u);
    EXPECT_NE(o.err.find(r.says), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
  }
}

// Wine does not pass a console's Ctrl+C or Ctrl+Break on to the report (README); the layer
// below it is tested instead: the run step given up at once when the stop flag is set, the
// program and what it started ended with it.
TEST(windows_report, a_stop_ends_the_running_program_and_what_it_started) {
  workspace w("stopped", "parent\nhang\n");
  volatile std::sig_atomic_t stop = 0;
  std::thread stopper([&] {
    for (int i = 0; i < 600 && !exists(w.file("script.child")); ++i) Sleep(100);
    Sleep(300);
    stop = SIGINT;
  });
  const DWORD start = GetTickCount();
  const report::run_record rec =
      report::run_once(report::console_program(), fake, 1, {}, 600, &stop);
  stopper.join();
  EXPECT_LT(GetTickCount() - start, 30000u);
  EXPECT_FALSE(rec.ok);
  EXPECT_EQ(rec.error, "stopped");
  const DWORD child = DWORD(std::stoul(read_text(w.file("script.child"))));
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, child);
  if (h) {
    EXPECT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
    CloseHandle(h);
  }
}

// Run without a display (report_windows_command_no_display): Wine makes the program's console
// with no size, and the program ends at once with nothing shown. The failed run says why.
TEST(windows_report_no_display, a_console_of_no_size_is_named_in_the_failed_run) {
  workspace w("no_display", "console 1500 2500 3500\n");
  const outcome o = run_report(w, "--runs 1 --timeout 60 " + fake_console(w));
  EXPECT_EQ(o.status, 1u) << o.err;
  EXPECT_NE(o.err.find("console_benchmark run 1 of 1 failed: ended with status 0 before its "
                       "closing line; its console showed nothing, so it could not be made or "
                       "read (under Wine: no display)"),
            std::string::npos) << o.err;
  const json j = json::parse(read_text(w.file("r.json")));
  EXPECT_NE(j.at("runs")[0].at("error").get<std::string>().find("no display"), std::string::npos);
}

TEST(windows_report_real_run, console_benchmark_exe_once_read_back_from_its_json) {
  workspace w("real_run");
  // The programs beside the report, as the package is unpacked.
  const outcome o = run_report(w, "--runs 1 --only console --json \"" + w.file("r.json") + "\"");
  ASSERT_EQ(o.status, 0u) << o.err;
  const json j = json::parse(read_text(w.file("r.json")));
  EXPECT_EQ(j.at("complete"), true);
  // The screen's three figures first; then memory and processor time where Wine gives them,
  // else absent from the run with the reason, never 0.
  const json& figures = j.at("figures");
  ASSERT_GE(figures.size(), 3u) << figures.dump();
  const json& run = j.at("runs")[0];
  // This project's program shows the programs' layout in its console too.
  EXPECT_FALSE(run.contains("screen_differences")) << run.dump();
  EXPECT_EQ(run.value("language", ""), "Korell") << run.dump();
  for (const char* key : {"peak_memory", "processor_time"}) {
    const bool measured = run.contains("usage") && run.at("usage").contains(key);
    const bool absent = run.contains("usage_absent") && run.at("usage_absent").contains(key);
    EXPECT_NE(measured, absent) << key << ": " << run.dump();
    if (measured) {
      EXPECT_GT(run.at("usage").at(key).get<int64_t>(), 0) << run.dump();
    }
    if (absent) {
      EXPECT_FALSE(run.at("usage_absent").at(key).get<std::string>().empty());
    }
  }
  // Wine keeps no processor time for another process: absent, with that reason.
  EXPECT_NE(run.value("usage_absent", json::object()).value("processor_time", "").find("Wine"),
            std::string::npos) << run.dump();
  std::printf("usage under Wine: %s %s\n", run.value("usage", json::object()).dump().c_str(),
              run.value("usage_absent", json::object()).dump().c_str());
  for (const json& f : {figures[0], figures[1], figures[2]}) {
    EXPECT_EQ(f.at("program"), "console_benchmark");
    EXPECT_EQ(f.at("unit"), "ms");
    ASSERT_EQ(f.at("values").size(), 1u);
    const int64_t ms = f.at("values")[0];
    EXPECT_GT(ms, 0) << f.dump();
    EXPECT_LT(ms, 600000) << f.dump();
  }
  const json& env = j.at("environment");
  EXPECT_EQ(env.at("under_wine"), true);
  EXPECT_FALSE(env.at("wine_version").get<std::string>().empty());
  EXPECT_FALSE(env.at("windows_version").get<std::string>().empty());
  EXPECT_GE(env.at("cores").get<int64_t>(), 1);
  EXPECT_EQ(env.at("display").at("width"), 1280);
  EXPECT_TRUE(env.at("kernel").is_null());
  const json& program = env.at("programs")[0];
  EXPECT_NE(program.at("path").get<std::string>().find("console_benchmark.exe"), std::string::npos);
  EXPECT_EQ(program.at("build_type"), "Release");  // the report's own build
  bool wine_warning = false;
  for (const json& warning : j.at("warnings"))
    wine_warning |= warning.get<std::string>().find("under Wine") != std::string::npos;
  EXPECT_TRUE(wine_warning) << j.at("warnings").dump();
}

}  // namespace
