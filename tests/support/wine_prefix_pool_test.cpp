// Which prefix of the pool a test takes, from the environment CTest gives it: the one its
// resource allocation names, the first without an allocation, and a refusal where the
// allocation names no single prefix or the prefix was never made. A prefix taken is held by
// the test's process alone, until it ends, and not by what it leaves running.
#include "wine_prefix_pool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct allocation_case {
  const char* name;
  std::vector<std::pair<const char*, const char*>> environment;
  const char* prefix;  // nullptr: refused
};
void PrintTo(const allocation_case& c, std::ostream* os) { *os << c.name; }

const char* const count = "CTEST_RESOURCE_GROUP_COUNT";
const char* const group_0 = "CTEST_RESOURCE_GROUP_0";
const char* const group_1 = "CTEST_RESOURCE_GROUP_1";
const char* const prefixes_0 = "CTEST_RESOURCE_GROUP_0_WINE_PREFIXES";
const char* const prefixes_1 = "CTEST_RESOURCE_GROUP_1_WINE_PREFIXES";

class wine_prefix_pool_test : public ::testing::TestWithParam<allocation_case> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/wine_prefix_pool_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    pool_ = tmpl;
    // Prefixes 0 to 2 are made; 3 is a folder that never became one.
    for (const char* id : {"0", "1", "2"}) {
      std::filesystem::create_directories(pool_ + "/" + id);
      std::ofstream(pool_ + "/" + id + "/system.reg") << "WINE REGISTRY Version 2\n";
    }
    std::filesystem::create_directories(pool_ + "/3");
    for (const char* name : {count, group_0, group_1, prefixes_0, prefixes_1}) unsetenv(name);
  }
  void TearDown() override {
    for (const char* name : {count, group_0, group_1, prefixes_0, prefixes_1}) unsetenv(name);
    std::filesystem::remove_all(pool_);
  }
  std::string pool_;
};

INSTANTIATE_TEST_SUITE_P(
    environments, wine_prefix_pool_test,
    ::testing::Values(
        allocation_case{"no_allocation_shares_the_first", {}, "0"},
        allocation_case{"the_allocated_prefix",
                        {{count, "1"}, {group_0, "wine_prefixes"}, {prefixes_0, "id:2,slots:1"}},
                        "2"},
        allocation_case{"found_among_other_groups_and_types",
                        {{count, "2"},
                         {group_0, "x_servers"},
                         {group_1, "x_servers,wine_prefixes"},
                         {prefixes_1, "id:1,slots:1"}},
                        "1"},
        allocation_case{"a_type_that_only_begins_alike_is_no_prefix",
                        {{count, "1"}, {group_0, "wine_prefixes_old"}}, nullptr},
        allocation_case{"an_allocation_without_a_prefix", {{count, "0"}}, nullptr},
        allocation_case{"a_group_without_its_ids",
                        {{count, "1"}, {group_0, "wine_prefixes"}}, nullptr},
        allocation_case{"two_prefixes_for_one_group",
                        {{count, "1"},
                         {group_0, "wine_prefixes"},
                         {prefixes_0, "id:0,slots:1;id:1,slots:1"}},
                        nullptr},
        allocation_case{"an_empty_id",
                        {{count, "1"}, {group_0, "wine_prefixes"}, {prefixes_0, "id:,slots:1"}},
                        nullptr},
        allocation_case{"a_prefix_never_made",
                        {{count, "1"}, {group_0, "wine_prefixes"}, {prefixes_0, "id:3,slots:1"}},
                        nullptr}),
    [](const ::testing::TestParamInfo<allocation_case>& info) {
      return std::string(info.param.name);
    });

TEST_P(wine_prefix_pool_test, takes_the_prefix_ctest_handed_over) {
  const allocation_case& c = GetParam();
  for (const auto& [name, value] : c.environment) setenv(name, value, 1);
  if (c.prefix != nullptr) {
    EXPECT_EQ(wine_pool_prefix(pool_), pool_ + "/" + c.prefix);
  } else {
    EXPECT_THROW(wine_pool_prefix(pool_), std::runtime_error);
  }
}

// Whether the prefix is free now: not even a shared hold would wait, so a taker's own hold
// must be exclusive to show.
bool free_now(const std::string& prefix) {
  int fd = open((prefix + ".test").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool free = flock(fd, LOCK_SH | LOCK_NB) == 0;
  close(fd);
  return free;
}

TEST_F(wine_prefix_pool_test, a_taken_prefix_is_held_until_the_taker_ends_not_by_its_children) {
  setenv(count, "1", 1);
  setenv(group_0, "wine_prefixes", 1);
  setenv(prefixes_0, "id:1,slots:1", 1);
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t taker = fork();
  ASSERT_GE(taker, 0);
  if (taker == 0) {
    close(ready[0]);
    close(done[1]);
    take_wine_pool_prefix(pool_);
    // What a test leaves running, as a Wine process may outlive it; started once the read end
    // of a close-on-exec pipe sees its end, that is, once it runs the new program.
    int started[2];
    if (pipe2(started, O_CLOEXEC) != 0) _exit(1);
    pid_t left = fork();
    if (left == 0) {
      execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(started[1]);
    char c;
    if (read(started[0], &c, 1) != 0) _exit(1);
    if (write(ready[1], &left, sizeof left) != sizeof left) _exit(1);
    if (read(done[0], &c, 1) < 0) _exit(1);
    _exit(0);
  }
  close(ready[1]);
  close(done[0]);
  pid_t left = -1;
  ASSERT_EQ(read(ready[0], &left, sizeof left), static_cast<ssize_t>(sizeof left));
  ASSERT_GT(left, 0);
  EXPECT_FALSE(free_now(pool_ + "/1")) << "the taker does not hold its prefix";
  EXPECT_TRUE(free_now(pool_ + "/0")) << "the taker holds a prefix it was not handed";
  close(done[1]);
  int status;
  ASSERT_EQ(waitpid(taker, &status, 0), taker);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(free_now(pool_ + "/1")) << "held by what the taker left running";
  kill(left, SIGKILL);
  close(ready[0]);
}

}  // namespace
