// A private X server: Xvfb on a free display number of its own, ended with this object. The
// tests read windows back from it; the report gives the drawing program one when there is no
// display.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class private_x_server {
 public:
  // Starts Xvfb with one screen of width x height x depth on a free display number and points
  // DISPLAY at it; extra are further server options. started() tells whether that worked.
  private_x_server(int width, int height, int depth = 24,
                   const std::vector<std::string>& extra = {});
  ~private_x_server();  // stops the server if it still runs
  bool started() const { return pid_ > 0 && !name_.empty(); }
  const std::string& name() const { return name_; }
  // Ends the server at once, as a crash would.
  void kill_now();

 private:
  pid_t pid_ = -1;
  std::string name_;
};
