/*
 * Picks the Wine prefix of the pool that CTest's resource allocation names for this test, or
 * prefix 0 when there is no allocation, and checks that its system.reg exists.
 * take_wine_pool_prefix first resolves the prefix the same way, then holds it with an exclusive
 * flock on PREFIX.test for the rest of the process.
 */
#include "wine_prefix_pool.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

std::string variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) throw std::runtime_error("CTest's resource allocation lacks " + name);
  return value;
}

// CTest lists the types of a group separated by commas.
bool lists_type(const std::string& types, const std::string& type) {
  // Each item must match whole: in "x_servers,wine_prefixes" the second item, taken up to npos,
  // matches, but "wine_prefixes_old" does not.
  size_t start = 0;
  for (;;) {
    size_t end = types.find(',', start);
    if (types.substr(start, end - start) == type) return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

// "id:ID,slots:N": the prefix's id.
std::string prefix_id(const std::string& allocation) {
  // For "id:2,slots:1" the comma is at 4, so the id is "2"; "id:,slots:1" has its comma at 3 and
  // is refused, and any ';' means more than one prefix.
  const std::string name = "id:";
  size_t end = allocation.find(',');
  if (allocation.compare(0, name.size(), name) != 0 || end == std::string::npos ||
      end == name.size() || allocation.find(';') != std::string::npos)
    throw std::runtime_error("not one Wine prefix in CTest's allocation \"" + allocation + "\"");
  return allocation.substr(name.size(), end - name.size());
}

}  // namespace

std::string wine_pool_prefix(const std::string& pool) {
  std::string id = "0";
  // Without the count variable the id stays "0"; a count of 0 finds no group and throws.
  if (std::getenv("CTEST_RESOURCE_GROUP_COUNT") != nullptr) {
    const int groups = std::atoi(variable("CTEST_RESOURCE_GROUP_COUNT").c_str());
    bool found = false;
    for (int group = 0; group < groups && !found; ++group) {
      const std::string name = "CTEST_RESOURCE_GROUP_" + std::to_string(group);
      if (!lists_type(variable(name), "wine_prefixes")) continue;
      id = prefix_id(variable(name + "_WINE_PREFIXES"));
      found = true;
    }
    if (!found)
      throw std::runtime_error(
          "CTest allocated no Wine prefix to this test (RESOURCE_GROUPS wine_prefixes:1)");
  }
  const std::string prefix = pool + "/" + id;
  struct stat s;
  if (stat((prefix + "/system.reg").c_str(), &s) != 0)
    throw std::runtime_error("no Wine prefix " + prefix +
                             " (made by building the target wine_prefixes)");
  return prefix;
}

std::string take_wine_pool_prefix(const std::string& pool) {
  static std::string held;
  const std::string prefix = wine_pool_prefix(pool);
  // The static remembers the prefix already locked, so taking it again returns without a second
  // lock.
  if (held == prefix) return prefix;
  if (!held.empty())
    throw std::runtime_error("this process holds the Wine prefix " + held + " already");
  const std::string lock = prefix + ".test";
  // Left open until the process ends; close-on-exec, so a Wine process left behind by the
  // test cannot hold the prefix for the next one.
  int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot open " + lock);
  // Blocks while another process holds the lock; a wait cut short by a signal is retried.
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) throw std::runtime_error("cannot lock " + lock);
  }
  held = prefix;
  return prefix;
}
