// The Wine prefix a test of the Linux build runs its Windows program in, taken from the build's
// pool of identical prefixes (made at build time, see tests/CMakeLists.txt).
#pragma once

#include <string>

// The prefix CTest handed this test: its resource allocation (the test's RESOURCE_GROUPS
// "wine_prefixes:1" and the build folder's ctest-resources.json) names one prefix of the pool
// in CTEST_RESOURCE_GROUP_<n>_WINE_PREFIXES, and no other test holds it meanwhile. Without an
// allocation (ctest run without that file, or the test program started by hand) the pool's
// first prefix, which every such test shares. pool is the pool's folder, one prefix per
// resource id. Throws std::runtime_error when the allocation cannot be read or the prefix was
// never made: a test must not create a prefix of its own, whose first processes would start
// beside its program.
std::string wine_pool_prefix(const std::string& pool);

// The same prefix, held by this process until it ends (a lock beside it, PREFIX.test, that no
// program it starts inherits); waits while another process holds it. Tests sharing the first
// prefix without an allocation so take turns before their own waits begin: a run waiting for
// its turn in scripts/with-wine would count that wait against the test's time limits. Throws
// as wine_pool_prefix does, and when the process already holds another prefix.
std::string take_wine_pool_prefix(const std::string& pool);
