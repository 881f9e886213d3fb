// benchmark_report.exe under Wine writing onto a full drive: every write is checked, so a full
// drive is a failure with the system's reason, the file there before stays whole and nothing
// half-written is left. Small files are the test: the C runtime holds their text until the
// close, whose failed flush it may not report. The folder is a small tmpfs in a private mount
// namespace; the Wine prefix is seen there through an overlay, so the Wine server started for
// it sees the small folder too, and the build's prefix is never written.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "figure_fixture.h"
#include "result_json.h"
#include "temp_files.h"
#include "wine_session.h"

namespace {

void write_text(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

TEST(report_exe_files, a_full_drive_is_a_failure_and_the_old_file_stays_whole) {
  temp_dir dir;
  const std::string small = dir.file("small"), overlay = dir.file("overlay");
  std::filesystem::create_directories(small);
  std::filesystem::create_directories(overlay);
  const std::string prefix = WINE_PREFIX;
  std::filesystem::create_directories(prefix);
  const std::string a = dir.file("a.json");
  write_text(a, report::result_file_text(fixture_result()));
  const std::vector<std::string> command = wine_command(
      {"--from", windows_path(a), "--markdown", windows_path(small + "/figures.md"), "--csv",
       windows_path(small + "/figures.csv")});
  std::string run;
  for (const std::string& arg : command) run += " '" + arg + "'";
  const std::string script =
      "'" WINE_RUN "' '" + prefix + "' --prepare || exit 100\n"
      "mount -t tmpfs tmpfs '" + overlay + "' || exit 100\n"
      "mkdir '" + overlay + "/up' '" + overlay + "/work'\n"
      "mount -t overlay overlay -o 'lowerdir=" + prefix + ",upperdir=" + overlay +
      "/up,workdir=" + overlay + "/work' '" + prefix + "' || exit 100\n"
      "mount -t tmpfs -o size=64k tmpfs '" + small + "' || exit 100\n"
      "printf 'old figures\\n' >'" + small + "/figures.md'\n"
      // The rest of the drive is taken.
      "dd if=/dev/zero of='" + small + "/filler' bs=4k 2>/dev/null\n" +
      run + " >'" + dir.file("stdout") + "' 2>'" + dir.file("stderr") + "'\n"
      "rc=$?\n"
      "ls -A '" + small + "' >'" + dir.file("listing") + "'\n"
      "cat '" + small + "/figures.md' >'" + dir.file("figures") + "'\n"
      "for server in wineserver /usr/lib/wine/wineserver; do\n"
      "  if command -v $server >/dev/null; then WINEPREFIX='" + prefix + "' $server -k; "
      "WINEPREFIX='" + prefix + "' $server -w; break; fi\n"
      "done\n"
      "exit $rc\n";
  write_text(dir.file("inside.sh"), script);
  const int st = std::system(("unshare -rm sh '" + dir.file("inside.sh") + "' >'" +
                              dir.file("unshare.err") + "' 2>&1 </dev/null").c_str());
  const int status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  if (status == 100 || (status == 1 && read_text(dir.file("unshare.err")).rfind("unshare:", 0) == 0))
    GTEST_SKIP() << "no private mount namespace with an overlay here: "
                 << read_text(dir.file("unshare.err"));
  const std::string err = read_text(dir.file("stderr"));
  EXPECT_EQ(status, 1) << err << read_text(dir.file("unshare.err"));
  for (const char* name : {"figures.md", "figures.csv"}) {
    const std::string path = windows_path(small + "/" + name);
    EXPECT_NE(err.find("report: " + path + ": "), std::string::npos) << err;
    EXPECT_EQ(err.find("wrote " + path), std::string::npos) << err;
  }
  EXPECT_EQ(read_text(dir.file("figures")), "old figures\n");
  EXPECT_EQ(read_text(dir.file("listing")), "figures.md\nfiller\n");
}

}  // namespace
