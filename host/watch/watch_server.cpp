#include "host/watch/watch_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

namespace host {

namespace {
// Accepted per look, so that a crowd at the door cannot hold it up.
constexpr int kAcceptsPerCall = 8;
// The kernel's buffer towards a watcher: a few screens, so that a watcher
// who stops reading has little stale in store when it reads again.
constexpr int kSendBufferBytes = 8192;

std::string current_directory() {
  char path[PATH_MAX];
  return ::getcwd(path, sizeof path) ? path : "";
}
}  // namespace

WatchServer::WatchServer(std::unique_ptr<NodeSocket> socket, const Clock& clock, Describe describe,
                         Credentials credentials)
    : socket_(std::move(socket)),
      clock_(clock),
      describe_(std::move(describe)),
      credentials_(std::move(credentials)),
      door_user_(::geteuid()) {}

// The last screen goes out to whoever can take it now.
WatchServer::~WatchServer() {
  flush();
}

size_t WatchServer::attached() const {
  return static_cast<size_t>(
      std::count_if(peers_.begin(), peers_.end(), [](const auto& p) { return p->attached(); }));
}

void WatchServer::render(const Screen& screen) {
  latest_ = screen;
  for (auto& peer : peers_) peer->screen_changed();
  flush();
}

void WatchServer::beep() {
  for (auto& peer : peers_) peer->bell();
  flush();
}

ConsoleInput WatchServer::take_input() {
  service();
  return std::exchange(held_, ConsoleInput{});
}

uint64_t WatchServer::due_ns() const {
  uint64_t due = resting() ? rest_until_ns_ : UINT64_MAX;
  for (const auto& peer : peers_) {
    if (!peer->greeted()) due = std::min(due, peer->connected_ns() + kHelloWithinNs);
  }
  return due;
}

// The listening socket comes first, or a negative descriptor that poll
// passes over while the socket rests.
void WatchServer::add_poll_fds(std::vector<pollfd>& fds) const {
  fds.push_back({resting() ? -1 : socket_->fd(), POLLIN, 0});
  for (const auto& peer : peers_) {
    fds.push_back({peer->fd(), static_cast<short>(POLLIN | (peer->has_output() ? POLLOUT : 0)), 0});
  }
}

void WatchServer::turn_away_silent() {
  const uint64_t now = clock_.now_ns();
  for (auto& peer : peers_) {
    if (!peer->greeted() && now >= peer->connected_ns() + kHelloWithinNs) peer->close();
  }
  std::erase_if(peers_, [](const auto& p) { return !p->open(); });
}

// A connection is kept only when the kernel vouches for its peer's user.
void WatchServer::accept_new() {
  for (int i = 0; i < kAcceptsPerCall; ++i) {
    UniqueFd fd(::accept4(socket_->fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd.valid()) {
      if (errno == EMFILE || errno == ENFILE) rest_until_ns_ = clock_.now_ns() + kRestNs;
      return;
    }
    const auto peer = credentials_(fd.get());
    if (!peer || !may_watch(peer->uid, door_user_) || peers_.size() >= kMaxPeers) continue;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDBUF, &kSendBufferBytes, sizeof kSendBufferBytes);
    peers_.push_back(std::make_unique<WatchPeer>(std::move(fd), next_id_++, clock_.now_ns()));
    // The door's hello goes out before the watcher's words are read, so a
    // watcher of another version hears which version the door speaks even
    // when its own hello ends the talk.
    peers_.back()->write(latest_);
  }
}

// Everything a look at the sockets finds ready, without waiting. A watcher
// just let in has often said its first words already.
void WatchServer::service() {
  turn_away_silent();
  std::vector<pollfd> fds;
  add_poll_fds(fds);
  if (::poll(fds.data(), fds.size(), 0) <= 0) return;
  const size_t known = peers_.size();
  if (fds[0].revents & POLLIN) accept_new();
  for (size_t i = 0; i < peers_.size(); ++i) {
    if (i < known && !(fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    read_from(*peers_[i]);
  }
  if (held_.keys.size() > kMaxHeldKeys) held_.keys.resize(kMaxHeldKeys);
  flush();
}

void WatchServer::read_from(WatchPeer& peer) {
  const size_t keys_before = held_.keys.size();
  const bool break_before = held_.ctrl_break;
  peer.read(held_, describe_);
  if (held_.keys.size() != keys_before || held_.ctrl_break != break_before) typist_ = peer.id();
}

void WatchServer::flush() {
  for (auto& peer : peers_) {
    if (peer->has_output()) peer->write(latest_);
  }
  std::erase_if(peers_, [](const auto& p) { return !p->open(); });
}

WatchPeer* WatchServer::peer(uint64_t id) {
  for (auto& p : peers_) {
    if (p->id() == id && p->open()) return p.get();
  }
  return nullptr;
}

int WatchServer::run_shell(const char* command, const KeepGoing& keep_going) {
  WatchPeer* target = peer(typist_);
  if (command || !target || !target->attached()) return -1;
  const uint64_t id = target->id();
  target->ask_for_shell(current_directory());
  flush();
  for (;;) {
    target = peer(id);
    if (!target) return -1;  // the watcher went away with its shell
    if (const auto status = target->take_shell_status()) return *status;
    std::vector<pollfd> fds;
    add_poll_fds(fds);
    // The shell runs in the watcher's process: a door asked to end need not
    // wait for it, and the sysop's shell goes on on the watcher's terminal.
    if (!keep_going(fds)) return -1;
    service();
  }
}

}  // namespace host
