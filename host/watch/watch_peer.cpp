#include "host/watch/watch_peer.h"

#include <sys/socket.h>

#include <cerrno>

namespace host {

namespace {
// Read at most this much from one watcher at a time, so a watcher that
// floods the socket cannot hold the door up.
constexpr size_t kReadChunk = 2048;
constexpr int kReadsPerCall = 2;
}  // namespace

WatchPeer::WatchPeer(UniqueFd fd, uint64_t id, uint64_t connected_ns)
    : fd_(std::move(fd)), id_(id), connected_ns_(connected_ns) {
  reply(watch::encode_hello());
}

void WatchPeer::close() {
  fd_.reset();
  attached_ = false;
}

void WatchPeer::reply(std::string message) {
  if (replies_.size() >= kMaxReplies) {
    close();
    return;
  }
  replies_.push_back(std::move(message));
}

void WatchPeer::read(ConsoleInput& input, const Describe& describe) {
  for (int i = 0; i < kReadsPerCall && open(); ++i) {
    char buffer[kReadChunk];
    const ssize_t n =
        retry_on_eintr([&] { return ::recv(fd_.get(), buffer, sizeof buffer, MSG_DONTWAIT); });
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      close();
      return;
    }
    reader_.feed(std::string_view(buffer, static_cast<size_t>(n)));
    while (open()) {
      const auto message = reader_.next();
      if (!message) break;
      act_on(*message, input, describe);
    }
    if (reader_.broken()) close();
  }
}

// Until its hello, a watcher may say nothing else; a hello of another
// version ends the talk (the door's own hello has told the watcher why).
bool WatchPeer::act_before_hello(const watch::Message& message) {
  if (message.type != watch::Type::kHello) return false;
  const auto version = watch::decode_hello(message.payload);
  if (version != watch::kVersion) return false;
  greeted_ = true;
  return true;
}

void WatchPeer::act_on(const watch::Message& message, ConsoleInput& input,
                       const Describe& describe) {
  using watch::Type;
  bool understood = false;
  if (!greeted_) {
    understood = act_before_hello(message);
  } else if (message.type == Type::kQuery && message.payload.empty()) {
    reply(watch::encode_summary(describe()));
    understood = true;
  } else if (message.type == Type::kAttach && message.payload.empty()) {
    attached_ = true;
    screen_due_ = true;
    understood = true;
  } else if (message.type == Type::kKeys && attached_) {
    const auto keys = watch::decode_keys(message.payload);
    if (keys) input.keys.insert(input.keys.end(), keys->begin(), keys->end());
    understood = keys.has_value();
  } else if (message.type == Type::kBreak && attached_ && message.payload.empty()) {
    input.ctrl_break = true;
    understood = true;
  } else if (message.type == Type::kShellDone && shell_asked_) {
    shell_status_ = watch::decode_shell_done(message.payload);
    shell_asked_ = false;
    understood = shell_status_.has_value();
  }
  if (!understood) close();
}

void WatchPeer::ask_for_shell(const std::string& directory) {
  shell_asked_ = true;
  shell_status_.reset();
  reply(watch::encode_shell(directory));
}

// The next message to send: replies first, then a bell, then the screen as
// it is now (never one that has been overtaken).
bool WatchPeer::take_next(const Screen& latest) {
  sending_.clear();
  sent_ = 0;
  if (!replies_.empty()) {
    sending_ = std::move(replies_.front());
    replies_.pop_front();
  } else if (bell_due_) {
    bell_due_ = false;
    sending_ = watch::encode(watch::Type::kBell);
  } else if (screen_due_ && attached_) {
    screen_due_ = false;
    sending_ = watch::encode_screen(latest);
  }
  return !sending_.empty();
}

void WatchPeer::write(const Screen& latest) {
  while (open()) {
    if (sent_ == sending_.size() && !take_next(latest)) return;
    const ssize_t n = retry_on_eintr([&] {
      return ::send(fd_.get(), sending_.data() + sent_, sending_.size() - sent_,
                    MSG_DONTWAIT | MSG_NOSIGNAL);
    });
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      close();
      return;
    }
    sent_ += static_cast<size_t>(n);
  }
}

}  // namespace host
