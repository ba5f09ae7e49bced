/*
 * Puts a real telnet client in front of a door through a loopback socket. A listener on a port the
 * system picks is opened, telnet is started in a CallerTerminal against it, and the accepted
 * connection is handed to a forked door as NODESEEK_LINK=fd:N. The order matters: telnet must be
 * running before accept can succeed, and the parent closes its copy of the connection only after
 * the fork. The destructor kills and reaps a door that wait_door_exit has not seen exit.
 */
#include "tests/e2e/telnet_caller.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/e2e/process_end.h"

namespace e2e {

namespace {

// A listening socket on 127.0.0.1 at a port the system picks.
int listen_on_loopback(int& port) {
  // SOCK_CLOEXEC keeps the listener out of the telnet and door programs; port 0 lets bind pick the
  // port, and getsockname reads it back.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("no listener on the loopback");
  }
  port = ntohs(address.sin_port);
  return listener;
}

pid_t start_door(const std::string& door, const std::vector<std::string>& args,
                 const std::string& directory, const std::vector<std::string>& environment,
                 int socket) {
  const pid_t pid = ::fork();
  // The parent returns with the child's pid; only the child goes on.
  if (pid != 0) return pid;
  // Exit code 126 marks a failure to set up the child, and 127 a failed execv.
  if (::chdir(directory.c_str()) != 0) ::_exit(126);
  const int null = ::open("/dev/null", O_RDWR);
  const int log = ::open("door.log", O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (null < 0 || log < 0) ::_exit(126);
  ::dup2(null, 0);
  ::dup2(log, 1);
  ::dup2(log, 2);
  ::setsid();  // no controlling terminal: the caller is on the socket only
  const std::string link = "NODESEEK_LINK=fd:" + std::to_string(socket);
  ::putenv(const_cast<char*>(link.c_str()));
  // Settings come after the link, so an entry named NODESEEK_LINK replaces it.
  for (const std::string& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
  std::vector<char*> argv{const_cast<char*>(door.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ::execv(door.c_str(), argv.data());
  ::_exit(127);
}

}  // namespace

TelnetCaller::TelnetCaller(const std::string& door, const std::vector<std::string>& args,
                           const std::string& directory,
                           const std::vector<std::string>& environment, const std::string& term,
                           Emulation emulation) {
  if (::access(TELNET_PROGRAM, X_OK) != 0) {
    throw std::runtime_error("no telnet client at " TELNET_PROGRAM
                             " (scripts/install-deps.sh installs it)");
  }
  int port = 0;
  const int listener = listen_on_loopback(port);
  terminal_ = std::make_unique<CallerTerminal>(
      TELNET_PROGRAM, std::vector<std::string>{"127.0.0.1", std::to_string(port)}, directory,
      std::vector<std::string>{"TERM=" + term}, emulation);
  // accept sets no close-on-exec flag here, so this descriptor survives execv and its number is
  // the one named in the door's link.
  const int socket = accept_caller(listener);
  ::close(listener);
  door_ = start_door(door, args, directory, environment, socket);
  ::close(socket);  // the door holds the caller's connection now
}

TelnetCaller::~TelnetCaller() {
  if (door_ > 0 && !door_exited_) {
    ::kill(door_, SIGKILL);
    ::waitpid(door_, nullptr, 0);
  }
}

// Waits for telnet to connect; its socket is inherited by the door.
int TelnetCaller::accept_caller(int listener) {
  pollfd pfd{listener, POLLIN, 0};
  // telnet has 20 s to connect.
  if (::poll(&pfd, 1, 20000) <= 0) throw std::runtime_error("telnet never connected");
  const int socket = ::accept(listener, nullptr, nullptr);
  if (socket < 0) throw std::runtime_error("accept failed");
  return socket;
}

int TelnetCaller::wait_door_exit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const ProcessEnd end(door_);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // WNOHANG makes this a check, not a wait; between checks the caller's screen keeps being
    // pumped for up to 20 ms.
    if (::waitpid(door_, &status, WNOHANG) == door_) {
      door_exited_ = true;
      // A door ended by a signal reports 128 plus its number, for example 137 for SIGKILL; a
      // timeout returns -1.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    terminal_->pump(std::chrono::milliseconds(20), end.fd());
  }
  return -1;
}

}  // namespace e2e
