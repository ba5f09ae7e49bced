// Tests of the run directory and the door's node socket: where they are, who
// may enter, stale sockets replaced, several doors on one node, removal.
#include "host/watch/node_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/system/fd.h"
#include "host/system/owner_only_directory.h"
#include "host/watch/run_directory.h"

namespace {

namespace fs = std::filesystem;

// Makes a fresh directory under /tmp from a template whose XXXXXX suffix mkdtemp fills in, and
// removes it with everything inside when the test ends, so each test starts with an empty run
// directory.
struct TempDir {
  TempDir() {
    char name[] = "/tmp/nodeseek-rundir-test-XXXXXX";
    path = ::mkdtemp(name);
  }
  ~TempDir() { fs::remove_all(path); }
  std::string path;
};

// Uses lstat so that a symbolic link is examined itself rather than its target; masking with 07777
// keeps the permission, setuid, setgid and sticky bits and drops the file type.
mode_t mode_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Whether something accepts connections at `path`.
bool listening(const std::string& path) {
  host::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address is zero-initialised and strncpy copies at most one byte less than sun_path, so the
  // path always ends in a zero byte.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  // Connecting only succeeds while a socket is bound and listening at the path; a socket file with
  // no listener refuses the connection, which is how the stale case is told apart.
  return ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// What a door killed outright leaves: a socket file nobody listens on.
void leave_stale_socket(const std::string& path) {
  // The descriptor closes when this returns, so the socket file stays on disk but no one listens
  // on it any more.
  host::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(fd.get(), 1), 0);
}

// One environment and what it should give: the directory the door uses and the list of directories
// a watcher searches, in order.
struct RunDirectoryCase {
  const char* name;
  std::map<std::string, std::string> environment;
  std::string directory;
  std::vector<std::string> watched;
};

class RunDirectoryRule : public ::testing::TestWithParam<RunDirectoryCase> {};

TEST_P(RunDirectoryRule, ChoosesTheDirectory) {
  const auto& c = GetParam();
  // Names missing from the map read as nullptr, the way getenv reports an unset variable.
  const host::Environment environment = [&c](const char* name) -> const char* {
    const auto it = c.environment.find(name);
    return it == c.environment.end() ? nullptr : it->second.c_str();
  };
  // The uid 1000 is what appears in the /tmp fallback paths of the expected values.
  EXPECT_EQ(host::run_directory(environment, 1000), c.directory);
  EXPECT_EQ(host::watch_directories(environment, 1000), c.watched);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, RunDirectoryRule,
    ::testing::Values(RunDirectoryCase{"Named",
                                       {{"NODESEEK_RUNDIR", "/srv/bbs/run"},
                                        {"XDG_RUNTIME_DIR", "/run/user/1000"}},
                                       "/srv/bbs/run",
                                       {"/srv/bbs/run"}},
                      RunDirectoryCase{"RuntimeDirectory",
                                       {{"XDG_RUNTIME_DIR", "/run/user/1000"}},
                                       "/run/user/1000/nodeseek",
                                       {"/run/user/1000/nodeseek", "/tmp/nodeseek-1000"}},
                      RunDirectoryCase{"EmptyValuesCountAsUnset",
                                       {{"NODESEEK_RUNDIR", ""}, {"XDG_RUNTIME_DIR", ""}},
                                       "/tmp/nodeseek-1000",
                                       {"/tmp/nodeseek-1000"}},
                      RunDirectoryCase{
                          "Nothing", {}, "/tmp/nodeseek-1000", {"/tmp/nodeseek-1000"}}),
    [](const auto& info) { return info.param.name; });

TEST(RunDirectory, IsCreatedOwnerOnlyWhateverTheUmask) {
  TempDir temp;
  const std::string path = temp.path + "/run";
  // With a zero umask, nothing narrows the mode the directory is created with, so an owner-only
  // result can only come from the function itself.
  const mode_t saved = ::umask(0);
  host::prepare_owner_only_directory(path);
  ::umask(saved);
  EXPECT_EQ(mode_of(path), 0700u);
  // A second call on the directory that now exists must accept it without changing anything.
  EXPECT_NO_THROW(host::prepare_owner_only_directory(path));  // and taken as it is next time
}

TEST(RunDirectory, OneOpenToOthersIsRefusedAndLeftAsItWas) {
  TempDir temp;
  const std::string path = temp.path + "/run";
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  // The chmod is needed because mkdir's mode is reduced by the process umask, which could
  // otherwise leave the directory owner-only and hide the case.
  ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
  try {
    host::prepare_owner_only_directory(path);
    FAIL() << "accepted";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("open to others (mode 0755)"), std::string::npos);
  }
  // The refusal must not tighten the mode; the directory keeps its 0755.
  EXPECT_EQ(mode_of(path), 0755u);
}

TEST(RunDirectory, ASymbolicLinkOrAFileIsRefused) {
  TempDir temp;
  const std::string target = temp.path + "/elsewhere";
  ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
  // The link's target is itself a proper owner-only directory, so the refusal can only come from
  // the path being a link.
  fs::create_directory_symlink(target, temp.path + "/link");
  EXPECT_THROW(host::prepare_owner_only_directory(temp.path + "/link"), std::runtime_error);
  std::ofstream(temp.path + "/file") << "x";
  EXPECT_THROW(host::prepare_owner_only_directory(temp.path + "/file"), std::runtime_error);
}

TEST(RunDirectory, AnotherUsersDirectoryIsRefused) {
  // Only root may chown a directory to another uid; 4242 is simply a uid other than the test's
  // own.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a directory away";
  TempDir temp;
  const std::string path = temp.path + "/run";
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
  ASSERT_EQ(::chown(path.c_str(), 4242, 4242), 0);
  try {
    host::prepare_owner_only_directory(path);
    FAIL() << "accepted";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("belongs to another user (uid 4242)"),
              std::string::npos);
  }
}

TEST(NodeSocket, ListensOwnerOnlyUnderTheNodesNameAndGoesWithTheDoor) {
  TempDir temp;
  std::string path;
  {
    auto socket = host::NodeSocket::open(temp.path, 3);
    path = socket->path();
    // The socket is named after the node number: node 3 gives node3.sock directly inside the run
    // directory.
    EXPECT_EQ(path, temp.path + "/node3.sock");
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_TRUE(listening(path));
  }
  // Leaving the scope destroys the NodeSocket, which must remove the socket file; the directory
  // being empty shows that nothing else, such as a lock file, is left behind either.
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::is_empty(temp.path));
}

TEST(NodeSocket, AStaleSocketIsReplaced) {
  TempDir temp;
  leave_stale_socket(temp.path + "/node3.sock");
  // An empty, unlocked lock file sits next to the stale socket, as a killed door would leave it;
  // the door must still take the plain name rather than move on to a numbered slot.
  std::ofstream(temp.path + "/node3.lock") << "";  // its lock file too, unlocked
  ASSERT_FALSE(listening(temp.path + "/node3.sock"));
  auto socket = host::NodeSocket::open(temp.path, 3);
  EXPECT_EQ(socket->path(), temp.path + "/node3.sock");
  EXPECT_TRUE(listening(socket->path()));
}

TEST(NodeSocket, DoorsSharingANodeAreAllReachable) {
  TempDir temp;
  auto first = host::NodeSocket::open(temp.path, 3);
  auto second = host::NodeSocket::open(temp.path, 3);
  auto third = host::NodeSocket::open(temp.path, 3);
  // Later doors on the same node get numbered slots, starting at 2: node3-2.sock, then
  // node3-3.sock.
  EXPECT_EQ(second->path(), temp.path + "/node3-2.sock");
  EXPECT_EQ(third->path(), temp.path + "/node3-3.sock");
  for (const auto* socket : {first.get(), second.get(), third.get()}) {
    EXPECT_TRUE(listening(socket->path())) << socket->path();
  }
  // The first slot, left, is taken again by the next door of the node.
  second.reset();
  EXPECT_TRUE(listening(first->path()));
  // Slot 2 is free again after the second door went away, so the next door takes it ahead of slot
  // 4; this is the lowest free slot.
  EXPECT_EQ(host::NodeSocket::open(temp.path, 3)->path(), temp.path + "/node3-2.sock");
}

TEST(NodeSocket, NoMoreThanItsSlotsShareANode) {
  TempDir temp;
  std::vector<std::unique_ptr<host::NodeSocket>> sockets;
  for (int i = 0; i < host::NodeSocket::kMaxSlots; ++i) {
    sockets.push_back(host::NodeSocket::open(temp.path, 1));
  }
  // Once kMaxSlots doors hold node 1, the next open on node 1 throws, while node 2 still gets its
  // plain name, because slots are counted per node.
  EXPECT_THROW(host::NodeSocket::open(temp.path, 1), std::runtime_error);
  EXPECT_EQ(host::NodeSocket::open(temp.path, 2)->path(), temp.path + "/node2.sock");
}

}  // namespace
