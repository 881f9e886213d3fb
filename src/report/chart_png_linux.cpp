// PNG charts on Linux: the report's SVG rasterised by rsvg-convert (librsvg2-bin), started
// without a shell so that no file name is read as a command.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "chart.h"
#include "files.h"

extern char** environ;

namespace report {

std::string write_png_from_svg(const std::string& svg, const std::string& png_path) {
  char svg_path[] = "/tmp/report-chart-XXXXXX.svg";
  const int fd = mkstemps(svg_path, 4);
  if (fd < 0) return "no temporary file for the chart";
  close(fd);
  std::string problem = write_file(svg_path, svg);
  if (!problem.empty()) {
    unlink(svg_path);
    return problem;
  }
  // Twice the SVG's size, sharp on a high-density screen. The converter writes a file of its
  // own beside the chart, renamed over it only when it succeeded: one that fails halfway (a
  // full disk) leaves the previous chart whole.
  problem = write_file_with(png_path, [&](const std::string& where) -> std::string {
    std::vector<std::string> args = {"rsvg-convert", "--format", "png", "--zoom", "2",
                                     "--background-color", "white", "--output", where, svg_path};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const int started = posix_spawnp(&pid, "rsvg-convert", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (started == 0) waitpid(pid, &status, 0);
    if (started != 0)
      return "rsvg-convert is not installed (Debian: apt-get install librsvg2-bin); no PNG written";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || access(where.c_str(), R_OK) != 0)
      return "rsvg-convert failed; no chart written to " + png_path;
    return "";
  });
  unlink(svg_path);
  return problem;
}

}  // namespace report
