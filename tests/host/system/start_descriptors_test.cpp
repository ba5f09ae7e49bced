// Tests of the descriptors a program starts with: standard ones that were
// closed opened on /dev/null, the inherited ones told from those opened
// later, and how many more may be opened under RLIMIT_NOFILE.
#include "host/system/start_descriptors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

bool is_dev_null(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == ::makedev(1, 3);
}

struct Closed {
  const char* name;
  std::vector<int> fds;
};

class ClosedAtStart : public ::testing::TestWithParam<Closed> {};

// Closed, they were taken by the door's own descriptors: its signal pipe on
// 0 and 1 was read as the caller's keys and written as the caller's screen.
TEST_P(ClosedAtStart, AreOpenedOnDevNullBeforeAnythingElse) {
  EXPECT_EXIT(
      {
        for (int fd : GetParam().fds) ::close(fd);
        host::open_standard_descriptors();
        bool ok = true;
        for (int fd : GetParam().fds) ok = ok && is_dev_null(fd);
        const int next = ::open("/dev/null", O_RDONLY);
        std::_Exit(ok && next > 2 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Descriptors, ClosedAtStart,
                         ::testing::Values(Closed{"All", {0, 1, 2}}, Closed{"Input", {0}},
                                           Closed{"Output", {1}}, Closed{"Error", {2}},
                                           Closed{"InputAndError", {0, 2}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InheritedDescriptors, AreThoseOpenAtTheStartNotThoseOpenedLater) {
  const int before = ::open("/dev/null", O_RDONLY);
  const host::InheritedDescriptors inherited = host::InheritedDescriptors::at_start();
  const int after = ::open("/dev/null", O_RDONLY);
  EXPECT_TRUE(inherited.contains(0));
  EXPECT_TRUE(inherited.contains(before));
  EXPECT_FALSE(inherited.contains(after));
  EXPECT_FALSE(inherited.contains(-1));
  ::close(before);
  ::close(after);
}

// A limit of 4 aborted the door ("pipe2 failed"); 5 and 6 made the
// configuration file "not found".
TEST(FreeDescriptors, CountsWhatTheLimitLeaves) {
  EXPECT_EXIT(
      {
        const host::InheritedDescriptors open = host::InheritedDescriptors::at_start();
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = static_cast<rlim_t>(open.fds().back() + 3);
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) std::_Exit(2);
        const int left = static_cast<int>(limit.rlim_cur) - static_cast<int>(open.fds().size());
        std::_Exit(host::free_descriptors(open, 16) == std::min(left, 16) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(host::free_descriptors(host::InheritedDescriptors::at_start(), 16), 16);
}

}  // namespace
