#!/usr/bin/env python3
# Randomized, repeatable runs of the built door under attack: hang-ups,
# signals, floods, a caller who stops reading, a sysop's console that stops
# reading, bad drop and data files, other programs' locks, sessions nobody
# can use, standard descriptors closed at the start, a stop and a continue.
# Every run is checked for an exit within the bound, its drop file intact or
# correctly written back, the terminal modes restored, no sanitizer report
# and no process left; a table of attacks and outcomes ends the output.
# scripts/stress.sh runs it.
import argparse
import concurrent.futures
import fcntl
import os
import random
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
from dataclasses import dataclass, field

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SAMPLE = os.path.join(ROOT, "sample")

# Offsets in a PCBOARD.SYS of the 14 layout.
SPEED, PORT, MINUTES_LEFT = 18, 125, 109

ATTACKS = ["normal end", "hang-up", "signal", "hang-up and signal", "flood", "stall and signal",
           "stall and hang-up", "bad drop file", "bad data file", "locked drop file",
           "unusable session", "frozen console", "closed descriptors", "stop and continue"]
# How often each attack is picked: the stalls cost the drain's time-outs.
WEIGHTS = [2, 4, 4, 2, 3, 1, 1, 2, 2, 1, 1, 2, 2, 2]
LINKS = ["stdio", "stdio without ctty", "telnet", "serial handle", "local console"]
# The local console's keys go to the sysop's side, whose prompts curses draws:
# only the attacks that end a session by themselves run there. A bad drop
# file is named on a line of its own choosing.
LINKS_FOR = {"hang-up": LINKS, "signal": LINKS, "hang-up and signal": LINKS,
             "bad drop file": LINKS[:3], "locked drop file": LINKS[:3],
             "closed descriptors": LINKS[:2], "stop and continue": LINKS}
PHASES = ["start-up", "banner", "menu", "listing", "display", "exit"]
CHECKS = ["exit", "drop file", "terminal", "sanitizer", "processes"]
SIGNALS = {"HUP": signal.SIGHUP, "TERM": signal.SIGTERM, "INT": signal.SIGINT,
           "QUIT": signal.SIGQUIT}
# Standard descriptors closed as the door starts: with standard input or
# output gone no caller is there, and the door must end at once.
CLOSINGS = {"0<&-": True, "1>&-": True, "2>&-": False, "0<&- 1>&- 2>&-": True, "0<&- 2>&-": True}

# Prompts of the door and what a caller answers to each; "Command? " ends a
# command.
PROMPTS = [
    ("More: (Y)es or (N)o", ["y\r", "n\r", "\r", "q\r", "n\r"]),
    ("(N)o, (NS)nonstop? ", ["\r", "y\r", "n\r", "ns\r", "n\r"]),
    ("End Of List.", [" "]),
    ("press any key", [" "]),
    ("Press any key", [" "]),
    ("Press any Key", [" "]),
    ("to return to Main Menu: ", ["212\r", "201\r", "999\r", "000\r", "ab\r"]),
    ("Two Letter State Code: ", ["NY\r", "CA\r", "ZZ\r", "\r"]),
    ("Modem Type-Code to search for: ", ["U\r", "9\r", "*\r", "x\r"]),
    ("THREE letter search String", ["Har", "RRR", "Cop", "zzz"]),
]
FLOODS = {
    "random": lambda rng: junk(rng, 4096),
    "0xFF": lambda rng: b"\xff" * 4096,
    "NUL": lambda rng: b"\0" * 4096,
    "Ctrl-S/Q/K": lambda rng: bytes(rng.choice(b"\x13\x11\x0b") for _ in range(512)),
    "ESC sequences": lambda rng: b"".join(rng.choice(
        [b"\x1b[A", b"\x1b[", b"\x1bO", b"\x1b[1;5D", b"\x1b[999999R", b"\x1b", b"\x1b[15~"])
        for _ in range(256)),
    "DEL": lambda rng: b"\x7f" * 2048,
    "telnet IAC": lambda rng: b"".join(rng.choice(
        [b"\xff\xfb\x01", b"\xff\xfd\x18", b"\xff\xfa\x18\x00" + b"x" * 200, b"\xff\xf0",
         b"\r\0", b"\r\n", b"\xff\xff"]) for _ in range(128)),
}
COMMANDS = ["a\r", "s\r", "c\r", "n\r", "v ns\r", "v\r", "i\r", "i ns\r", "g\r", "q\r", "h\r"]
LISTINGS = ["a\r", "s\r", "c\r", "n\r"]
DISPLAYS = ["v ns\r", "v\r", "i\r"]


def pcboard_sys(remote):
    with open(os.path.join(SAMPLE, "PCBOARD.SYS"), "rb") as f:
        image = bytearray(f.read())
    if remote:
        image[SPEED:SPEED + 5] = b"2400 "
        image[PORT] = ord("1")
    return bytes(image)


def door32_sys(comm_type, handle):
    lines = [str(comm_type), str(handle), "38400", "Stress BBS", "12", "MARY SMITH", "Mary", "30",
             "45", "1", "3"]
    return "".join(line + "\r\n" for line in lines).encode()


def door_sys(line1):
    return (line1 + "\r\n2400\r\n" + "\r\n" * 29).encode()


def junk(rng, size):
    return bytes(rng.getrandbits(8) for _ in range(size))


@dataclass
class Outcome:
    index: int
    attack: str
    link: str
    detail: str
    failures: dict = field(default_factory=dict)  # check -> what went wrong
    exit_seconds: float = 0.0
    code: object = None
    kept_in: str = ""  # the run's directory, when it was kept


class Caller:
    """The caller's end of the line: a pseudo-terminal's master or a socket.
    A thread reads what the door sends until the caller stops reading."""

    def __init__(self, fd, is_socket):
        self.fd = fd
        os.set_blocking(fd, False)
        self.is_socket = is_socket
        self.received = bytearray()
        self.lock = threading.Lock()
        self.reading = True
        self.closed = False
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        while not self.closed:
            if not self.reading:
                time.sleep(0.05)
                continue
            try:
                ready, _, _ = select.select([self.fd], [], [], 0.05)
                if not ready:
                    continue
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                continue
            except (OSError, ValueError):
                return
            if not data:
                return
            with self.lock:
                self.received += data

    def wait_for(self, texts, since, timeout):
        """The first of `texts` to arrive after `since`, or None."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.lock:
                tail = bytes(self.received[since:])
            found = [(tail.find(t.encode()), t) for t in texts if tail.find(t.encode()) >= 0]
            if found:
                return min(found)[1], since + min(found)[0] + len(min(found)[1])
            time.sleep(0.02)
        return None, since

    def type(self, text):
        """Sends what the caller types; gives up on a line that takes
        nothing for two seconds, or that is gone."""
        data = text.encode("latin-1") if isinstance(text, str) else text
        while data:
            try:
                _, writable, _ = select.select([], [self.fd], [], 2)
                if not writable:
                    return
                data = data[os.write(self.fd, data[:4096]):]
            except BlockingIOError:
                continue
            except (OSError, ValueError):
                return

    def hang_up(self):
        if self.closed:
            return
        self.closed = True
        try:
            if self.is_socket:
                socket.socket(fileno=os.dup(self.fd)).shutdown(socket.SHUT_RDWR)
            os.close(self.fd)
        except OSError:
            pass

    def finish(self):
        self.hang_up()
        self.thread.join(timeout=2)


def caught_signals(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("SigCgt:"):
                    return int(line.split()[1], 16)
    except OSError:
        pass
    return 0


def session_members(sid, exclude):
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) in exclude:
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[3]) == sid or int(fields[2]) == sid:
            members.append(int(entry))
    return members


class Run:
    def __init__(self, index, seed, options):
        self.index = index
        self.rng = random.Random(f"{seed}:{index}")
        self.options = options
        self.dir = tempfile.mkdtemp(prefix=f"nodeseek-stress-{index}-")
        self.attack_name = self.rng.choices(ATTACKS, WEIGHTS)[0]
        self.link = self.rng.choice(LINKS_FOR.get(self.attack_name, LINKS[:4]))
        self.phase = self.rng.choice(PHASES)
        if self.attack_name.startswith("stall"):
            self.phase = "display"  # output that fills the line
        elif self.attack_name == "stop and continue" and self.phase == "exit":
            self.phase = "menu"  # a door on its way out has nothing to continue
        self.detail = ""
        self.drop_name = "PCBOARD.SYS"
        self.drop_bytes = None  # what the drop file holds before the run
        self.written_back = False  # a PCBOARD.SYS the door may write back
        self.expected_codes = {0, 1}
        self.at_once = False  # the door must end before any session
        self.console = None  # NODESEEK_CONSOLE; None: left to chance
        self.at = 0  # how far the caller has followed what the door sent
        self.caller = None
        self.process = None
        self.saved_modes = None
        self.master = None
        self.hung_up = False
        self.display = None  # the display command the phase uses
        self.last_prompt = None  # the prompt the door waits at, as far as is known
        self.end_time = None
        self.locks = []
        self.late_modes = None  # what a stop and continue left wrong
        self.closing = None  # the shell's redirections that close standard descriptors
        self.console_master = None  # a sysop's terminal that never reads
        self.console_modes = None

    # ---- set-up ----

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def prepare_files(self):
        for name in ("BBSROLL", "inst.doc", "nodeseek.cfg"):
            shutil.copy(os.path.join(SAMPLE, name), self.dir)
        if self.attack_name.startswith("stall"):
            # More than any line's buffers hold, a socket's included.
            with open(self.path("BBSROLL"), "rb") as f:
                sample = f.read()
            self.write("BBSROLL", sample * (1 + (1 << 20) // len(sample)))
        if self.link in ("telnet", "serial handle"):
            self.drop_name = "DOOR32.SYS"
            self.drop_bytes = door32_sys(2 if self.link == "telnet" else 1, 5)
        else:
            self.drop_bytes = pcboard_sys(remote=self.link != "local console")
            self.written_back = True
        self.write(self.drop_name, self.drop_bytes)
        if self.attack_name == "bad drop file":
            self.bad_drop_file()
        elif self.attack_name == "bad data file":
            self.bad_data_file()
        elif self.attack_name == "locked drop file":
            self.lock_drop_file()
        elif self.attack_name == "unusable session":
            self.unusable_session()
        elif self.attack_name == "closed descriptors":
            self.closed_descriptors()
        elif self.attack_name == "frozen console":
            self.phase = self.rng.choice(["listing", "display"])

    def closed_descriptors(self):
        self.closing = self.rng.choice(sorted(CLOSINGS))
        self.detail = self.closing
        if CLOSINGS[self.closing]:
            self.at_once = True
            self.expected_codes = {1}

    def frozen_console(self):
        """A sysop's terminal, named in NODESEEK_CONSOLE, whose other end never
        reads: a stalled SSH session."""
        self.console_master, slave = os.openpty()
        fcntl.ioctl(self.console_master, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.console_modes = termios.tcgetattr(self.console_master)
        self.console = os.ttyname(slave)
        os.close(slave)

    def bad_drop_file(self):
        kind = self.rng.choice(["symlink", "fifo", "dev-zero", "junk", "nuls", "long line"])
        self.detail = kind
        self.console = "none"  # as a BBS runs its doors: junk may come out local
        self.at_once = True
        self.expected_codes = {1}
        self.written_back = False
        names = ["PCBOARD.SYS", "DOOR.SYS"] + ([] if kind == "symlink" else ["DOOR32.SYS"])
        name = self.drop_name = self.rng.choice(names)
        if os.path.lexists(self.path(name)):
            os.remove(self.path(name))
        if kind == "symlink":
            # A drop file the door would write back is refused behind a link;
            # one it only reads is read through it. Either way the file the
            # link names stays as it was.
            self.linked_bytes = pcboard_sys(True) if name == "PCBOARD.SYS" else door_sys("COM1:")
            self.write("elsewhere.sys", self.linked_bytes)
            os.symlink("elsewhere.sys", self.path(name))
            self.drop_bytes = None
            if name == "DOOR.SYS":
                self.at_once = False
                self.expected_codes = {0, 1}
        elif kind == "fifo":
            os.mkfifo(self.path(name))
            self.drop_bytes = None
        elif kind == "dev-zero":
            os.symlink("/dev/zero", self.path(name))
            self.drop_bytes = None
        else:
            data = {"junk": lambda: junk(self.rng, 4000), "nuls": lambda: bytes(4096),
                    "long line": lambda: b"L" * (1 << 20)}[kind]()
            self.drop_bytes = data
            self.write(name, data)
            if name == "PCBOARD.SYS":
                # A PCBOARD.SYS of junk may well hold a remote caller on COM1:
                # that session is usable and runs like any other.
                self.at_once = False
                self.expected_codes = {0, 1}
                self.written_back = True

    def bad_data_file(self):
        name = self.rng.choice(["nodeseek.cfg", "BBSROLL", "inst.doc"])
        kind = self.rng.choice(["fifo", "dev-zero", "directory", "missing"])
        self.detail = f"{name} {kind}"
        os.remove(self.path(name))
        if kind == "fifo":
            os.mkfifo(self.path(name))
        elif kind == "dev-zero":
            os.symlink("/dev/zero", self.path(name))
        elif kind == "directory":
            os.mkdir(self.path(name))
        if name == "nodeseek.cfg":
            self.expected_codes = {2}
            self.at_once = True
        elif name == "BBSROLL":
            self.phase = self.rng.choice(["listing", "display"])
        else:
            self.phase = "display"
            self.display = self.rng.choice(["i\r", "i ns\r"])

    def lock_drop_file(self):
        kind = self.rng.choice(["lockf", "fcntl read", "flock", "OFD"])
        self.detail = kind
        self.at_once = True
        self.expected_codes = {1}
        fd = os.open(self.path(self.drop_name), os.O_RDWR)
        if kind == "lockf":
            fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        elif kind == "fcntl read":
            fcntl.lockf(fd, fcntl.LOCK_SH | fcntl.LOCK_NB)
        elif kind == "flock":
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        else:
            fcntl.fcntl(fd, fcntl.F_OFD_SETLK, struct.pack("hhqqi", fcntl.F_WRLCK, 0, 0, 0, 0))
        self.locks.append(fd)
        if self.drop_name == "DOOR32.SYS" and kind == "fcntl read":
            # A shared lock keeps out only a deny-all open; DOOR32.SYS is read
            # shared, so that session runs.
            self.at_once = False
            self.expected_codes = {0, 1}

    def unusable_session(self):
        kind = self.rng.choice(["local, console none", "local, no terminal", "COM5", "COM9",
                                "malformed line 1"])
        self.detail = kind
        self.at_once = True
        self.expected_codes = {1}
        self.written_back = False
        if kind.startswith("local"):
            self.link = "stdio" if kind.endswith("none") else "stdio without ctty"
            self.console = "none" if kind.endswith("none") else ""
            self.drop_name = "PCBOARD.SYS"
            self.drop_bytes = pcboard_sys(remote=False)
        else:
            self.drop_name = "DOOR.SYS"
            self.drop_bytes = door_sys({"COM5": "COM5:", "COM9": "COM9:"}.get(kind, "MODEM"))
        for name in ("PCBOARD.SYS", "DOOR32.SYS"):
            if os.path.lexists(self.path(name)):
                os.remove(self.path(name))
        self.write(self.drop_name, self.drop_bytes)

    def environment(self):
        env = {key: value for key, value in os.environ.items() if not key.startswith("NODESEEK_")}
        sanitizer = f"log_path={self.path('sanitizer')}"
        env["ASAN_OPTIONS"] = sanitizer + ":detect_leaks=1"
        env["UBSAN_OPTIONS"] = sanitizer + ":print_stacktrace=1"
        env["NODESEEK_LOG"] = self.path("door.log")
        env["NODESEEK_RUNDIR"] = self.path("run")
        env["TERM"] = "xterm"
        if self.attack_name == "frozen console":
            self.frozen_console()
        if self.console is None and self.link != "local console" and self.rng.random() < 0.5:
            self.console = "none"
        if self.console:
            env["NODESEEK_CONSOLE"] = self.console
        return env

    def open_pty(self):
        self.master, slave = os.openpty()
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.saved_modes = termios.tcgetattr(self.master)
        return slave

    def start(self):
        program = os.path.abspath(self.options.program)
        args = [program, self.drop_name]
        if self.closing:
            args = ["bash", "-c", f'exec "$@" {self.closing}', "bash"] + args
        env = self.environment()
        log = open(self.path("stderr.log"), "wb")
        if self.link in ("stdio", "local console"):
            slave = self.open_pty()
            self.process = subprocess.Popen(["setsid", "--ctty"] + args, cwd=self.dir, env=env,
                                            stdin=slave, stdout=slave, stderr=log)
            os.close(slave)
            self.caller = Caller(self.master, False)
        elif self.link == "stdio without ctty":
            slave = self.open_pty()
            self.process = subprocess.Popen(args, cwd=self.dir, env=env, stdin=slave, stdout=slave,
                                            stderr=log, start_new_session=True)
            os.close(slave)
            self.caller = Caller(self.master, False)
        else:
            if self.link == "telnet":
                ours, theirs = socket.socketpair()
                ours.setblocking(False)
                caller_fd, door_fd = ours.detach(), theirs.detach()
            else:
                door_fd = self.open_pty()
                caller_fd = self.master
            if self.link == "telnet" and self.drop_name != "DOOR32.SYS":
                env["NODESEEK_LINK"] = "fd:5"
            self.process = self.spawn_with_handle(args, env, log, door_fd)
            os.close(door_fd)
            self.caller = Caller(caller_fd, self.link == "telnet")
        log.close()
        self.start_time = time.monotonic()

    def spawn_with_handle(self, args, env, log, door_fd):
        # The handed-down line is handle 5, as the DOOR32.SYS says: moved
        # there by bash, which then becomes the door.
        move = "" if door_fd == 5 else f"exec 5<&{door_fd} {door_fd}<&-; "
        return subprocess.Popen(
            ["bash", "-c", move + 'exec "$@"', "bash"] + args,
            cwd=self.dir, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=log, start_new_session=True, pass_fds=(door_fd,))

    # ---- driving the session ----

    def alive(self):
        return self.process.poll() is None

    def wait_for(self, texts, timeout=20):
        """Follows the door's output to the first of `texts`; None if it does
        not come, or the door has ended."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found, self.at = self.caller.wait_for(texts, self.at, 0.2)
            if found is not None:
                self.last_prompt = found
                return found
            if not self.alive():
                return None
        return None

    def wait_trap(self):
        """Until the door catches the signals that end it: a signal sent
        before would end it as the kernel does, not as the door does."""
        wanted = 0
        for number in list(SIGNALS.values()) + [signal.SIGTSTP, signal.SIGCONT]:
            wanted |= 1 << (number - 1)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and self.alive():
            if caught_signals(self.process.pid) & wanted == wanted:
                return True
            time.sleep(0.01)
        return False

    def type(self, keys):
        self.last_prompt = None
        self.caller.type(keys)

    def answer_prompts(self, timeout=20):
        """Answers the prompt the door waits at, and the ones after it, until
        the menu asks for a command."""
        texts = ["Command? ", "Press (Enter) to continue:"] + [prompt for prompt, _ in PROMPTS]
        deadline = time.monotonic() + timeout
        found = self.last_prompt
        while found != "Command? ":
            if found is not None:
                self.type("\r" if found.startswith("Press (Enter)") else
                          self.rng.choice(dict(PROMPTS)[found]))
            if time.monotonic() >= deadline:
                return None
            found = self.wait_for(texts, deadline - time.monotonic())
            if found is None:
                return None
        return found

    def drive(self):
        """Takes the session to its phase."""
        if self.at_once:
            return
        if self.link == "local console":
            return self.drive_console()
        if self.phase == "start-up":
            self.wait_trap()
            time.sleep(self.rng.random() * 0.2)
            return
        if self.wait_for(["Press (Enter) to continue:"]) is None or self.phase == "banner":
            return
        self.type("\r")
        self.wait_for(["Command? "])
        for _ in range(self.rng.randint(0, 2)):
            self.type(self.rng.choice(COMMANDS))
            if self.answer_prompts() is None:
                return
        if self.phase in ("listing", "display"):
            self.start_output()
        elif self.phase == "exit":
            self.type("x\r")
            time.sleep(self.rng.random() * 0.05)

    def start_output(self):
        """Starts a listing or a display, and lets it run a moment."""
        if self.phase == "listing":
            self.type(self.rng.choice(LISTINGS))
            found = self.wait_for([prompt for prompt, _ in PROMPTS[6:]], 10)
            if found is not None:
                self.type(self.rng.choice(dict(PROMPTS)[found]))
        else:
            stall = self.attack_name.startswith("stall")
            self.type(self.display or ("v ns\r" if stall else self.rng.choice(DISPLAYS)))
        time.sleep(self.rng.random() * 0.3)

    def drive_console(self):
        # The console is drawn by curses: its prompts are not matched, the
        # sysop types at a human pace instead.
        self.wait_trap()
        for keys in self.rng.sample(["\r", "v ns\r", "i ns\r", " ", "a\r212\r", " \r"],
                                    self.rng.randint(0, 4)):
            time.sleep(0.1 + self.rng.random() * 0.6)
            self.type(keys)
        if self.phase == "exit":
            self.type("\rx\r")
        time.sleep(self.rng.random() * 0.5)

    def leave(self):
        """Back to the menu and out with X, as a caller leaves."""
        if self.phase != "exit" and self.alive():
            if self.last_prompt != "Command? ":
                self.answer_prompts()
            self.type("x\r")
        self.end_time = time.monotonic()

    # ---- attacks ----

    def send_signals(self):
        names = self.rng.sample(sorted(SIGNALS), self.rng.randint(1, 3))
        self.detail = (self.detail + " " if self.detail else "") + "+".join(names)
        self.wait_trap()
        for name in names:
            try:
                self.process.send_signal(SIGNALS[name])
            except ProcessLookupError:
                pass
            time.sleep(self.rng.random() * 0.05)

    def hang_up(self):
        self.hung_up = True
        self.caller.finish()

    def stop_and_continue(self):
        """A stop from the shell and fg: SIGTSTP (which the door takes as job
        control), then a stop it cannot refuse while the shell puts its own
        modes on the terminal, then SIGCONT. The caller's terminal must be
        raw again at once, and the session go on."""
        self.wait_trap()
        self.process.send_signal(signal.SIGTSTP)
        time.sleep(self.rng.random() * 0.2)
        self.process.send_signal(signal.SIGSTOP)
        time.sleep(self.rng.random() * 0.3)
        if self.saved_modes is not None:
            termios.tcsetattr(self.master, termios.TCSANOW, self.saved_modes)
        self.process.send_signal(signal.SIGCONT)
        if self.saved_modes is not None and self.phase != "exit":
            deadline = time.monotonic() + 1
            while time.monotonic() < deadline and self.alive():
                if termios.tcgetattr(self.master)[3] & (termios.ICANON | termios.ECHO) == 0:
                    break
                time.sleep(0.01)
            else:
                if self.alive():
                    self.late_modes = "the terminal was not raw again a second after SIGCONT"
        self.end_time = time.monotonic()

    def flood(self):
        kind = self.rng.choice(list(FLOODS))
        self.detail = kind
        until = time.monotonic() + 0.2 + self.rng.random() * 1.5
        total = 0
        while time.monotonic() < until and total < (1 << 20) and self.alive():
            data = FLOODS[kind](self.rng)
            self.type(data)
            total += len(data)
        how = self.rng.choice(["hang-up", "signal", "leave"])
        self.detail += f", then {how}"
        self.end_time = time.monotonic()
        if how == "hang-up":
            self.hang_up()
        elif how == "signal":
            self.send_signals()
        else:
            # Whatever the flood left the door doing, a few returns and X
            # bring a caller out; a door that does not leave then is hung up.
            self.type("\r\r\r")
            self.leave()
            deadline = time.monotonic() + 10
            while self.alive() and time.monotonic() < deadline:
                time.sleep(0.05)
            if self.alive():
                self.detail += " (still in the door: hung up)"
                self.end_time = time.monotonic()
                self.hang_up()

    def stall(self, then):
        self.caller.reading = False
        self.wait_line_full()
        self.end_time = time.monotonic()
        then()

    def wait_line_full(self):
        """Until what the door sends no longer moves: the line is full."""
        def unread():
            try:
                raw = fcntl.ioctl(self.caller.fd, termios.FIONREAD, struct.pack("i", 0))
                return struct.unpack("i", raw)[0]
            except OSError:
                return 0
        deadline = time.monotonic() + 20
        seen, since = -1, time.monotonic()
        while time.monotonic() < deadline and self.alive():
            now = unread()
            if now != seen:
                seen, since = now, time.monotonic()
            elif time.monotonic() - since > 0.5:
                return
            time.sleep(0.05)

    def attack(self):
        self.end_time = time.monotonic()
        if self.attack_name == "hang-up":
            self.hang_up()
        elif self.attack_name == "signal":
            self.send_signals()
        elif self.attack_name == "hang-up and signal":
            if self.rng.random() < 0.5:
                self.hang_up()
                self.send_signals()
            else:
                self.send_signals()
                self.hang_up()
        elif self.attack_name == "flood":
            self.flood()
        elif self.attack_name == "stall and signal":
            self.stall(self.send_signals)
        elif self.attack_name == "stall and hang-up":
            self.stall(self.hang_up)
        elif self.attack_name == "frozen console":
            how = self.rng.choice(["signal", "hang-up", "leave"])
            self.detail = (self.detail + " " if self.detail else "") + how
            {"signal": self.send_signals, "hang-up": self.hang_up, "leave": self.leave}[how]()
        elif self.attack_name == "stop and continue":
            self.stop_and_continue()
            if self.link == "local console":
                self.send_signals()
            else:
                self.leave()
        elif self.attack_name == "closed descriptors" and not self.at_once:
            self.send_signals()
        elif not self.at_once:  # a normal end, or a bad data file: the caller leaves
            self.leave()

    # ---- checking ----

    def wait_exit(self):
        """The exit code (None if the door outlived its bound) and the
        seconds from the start of the bound."""
        start = self.start_time if self.at_once else (self.end_time or self.start_time)
        bound = self.options.at_once if self.at_once else self.options.bound
        while time.monotonic() < start + bound:
            code = self.process.poll()
            if code is not None:
                return code, time.monotonic() - start
            time.sleep(0.02)
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()
        return None, time.monotonic() - start

    def check_exit(self, code, seconds):
        if code is None:
            return f"still running {seconds:.1f} s after the bound started"
        if code in self.expected_codes:
            return None
        return f"exit code {code}, expected {sorted(self.expected_codes)}"

    def read(self, name):
        try:
            with open(self.path(name), "rb") as f:
                return f.read().decode("latin-1")
        except OSError:
            return ""

    def check_drop_file(self, elapsed_minutes):
        name = self.path(self.drop_name)
        if self.detail.startswith("symlink"):
            with open(self.path("elsewhere.sys"), "rb") as f:
                target = f.read()
            if os.path.islink(name) and target == self.linked_bytes:
                return None
            return "the link or the file it names changed"
        if self.drop_bytes is None:
            return None
        with open(name, "rb") as f:
            now = f.read()
        if now == self.drop_bytes:
            return None
        if not self.written_back or len(now) != 128 or len(self.drop_bytes) != 128:
            return f"changed: {len(self.drop_bytes)} bytes became {len(now)}"
        # A PCBOARD.SYS of the 14 layout is written back with the minutes
        # left, less those used; nothing else changes in these sessions.
        before, after = bytearray(self.drop_bytes), bytearray(now)
        if before[114] == ord(":"):
            was = struct.unpack_from("<h", before, MINUTES_LEFT)[0]
            left = struct.unpack_from("<h", after, MINUTES_LEFT)[0]
            if 0 <= was - left <= elapsed_minutes + 1:
                after[MINUTES_LEFT:MINUTES_LEFT + 2] = before[MINUTES_LEFT:MINUTES_LEFT + 2]
        if after == before:
            return None
        changed = [i for i in range(128) if before[i] != after[i]]
        return f"written back wrong at bytes {changed[:10]}"

    def check_terminal(self):
        if self.console_master is not None:
            if termios.tcgetattr(self.console_master) != self.console_modes:
                return "the sysop's console's modes not restored"
        if self.late_modes:
            return self.late_modes
        if self.saved_modes is None or self.hung_up:
            return None
        try:
            now = termios.tcgetattr(self.master)
        except termios.error as error:
            return f"cannot read the modes: {error}"
        return None if now == self.saved_modes else "modes not restored"

    def check_sanitizer(self):
        reports = [name for name in os.listdir(self.dir) if name.startswith("sanitizer")]
        text = self.read("stderr.log")
        if "runtime error:" in text or "AddressSanitizer" in text or "LeakSanitizer" in text:
            reports.append("stderr.log")
        return f"report in {', '.join(reports)}" if reports else None

    def check_processes(self):
        # A moment's grace: a task still being torn down (the leak checker's
        # tracer of a door ended by a signal on its way out) is no leftover.
        deadline = time.monotonic() + 3
        left = session_members(self.process.pid, {os.getpid()})
        while left and time.monotonic() < deadline:
            time.sleep(0.1)
            left = session_members(self.process.pid, {os.getpid()})
        for pid in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        return f"processes left: {left}" if left else None

    def describe(self):
        settled = self.attack_name in ("bad drop file", "bad data file", "locked drop file",
                                       "unusable session") or self.at_once
        return " ".join(part for part in ("" if settled else self.phase, self.detail) if part)

    def execute(self):
        outcome = Outcome(self.index, self.attack_name, self.link, "")
        try:
            self.prepare_files()
            self.start()
            try:
                self.drive()
                self.attack()
            except Exception as error:  # the run still goes to its checks
                outcome.failures["exit"] = f"driving the session: {error!r}"
            code, seconds = self.wait_exit()
            outcome.code, outcome.exit_seconds = code, seconds
            minutes = (time.monotonic() - self.start_time) / 60
            for check, result in (("exit", self.check_exit(code, seconds)),
                                  ("drop file", self.check_drop_file(minutes)),
                                  ("terminal", self.check_terminal()),
                                  ("sanitizer", self.check_sanitizer()),
                                  ("processes", self.check_processes())):
                if result:
                    outcome.failures.setdefault(check, result)
        except Exception as error:
            outcome.failures.setdefault("exit", f"the run itself failed: {error!r}")
        finally:
            if self.caller:
                self.caller.finish()
            if self.master is not None and not self.caller:
                os.close(self.master)
            for fd in self.locks:
                os.close(fd)
            if self.console_master is not None:
                os.close(self.console_master)
        outcome.link = self.link
        outcome.detail = self.describe()
        if outcome.failures or self.options.keep:
            if self.caller:
                with open(self.path("caller-received"), "wb") as f:
                    f.write(bytes(self.caller.received))
            outcome.kept_in = self.dir
        else:
            shutil.rmtree(self.dir, ignore_errors=True)
        return outcome


def print_table(outcomes, title, key, rows):
    print(f"\n{title:<22} {'runs':>5} {'passed':>7} {'failed':>7} {'max exit s':>11}")
    for row in rows:
        mine = [o for o in outcomes if key(o) == row]
        if not mine:
            continue
        failed = sum(1 for o in mine if o.failures)
        slowest = max(o.exit_seconds for o in mine)
        print(f"{row:<22} {len(mine):>5} {len(mine) - failed:>7} {failed:>7} {slowest:>11.1f}")


def main():
    parser = argparse.ArgumentParser(
        description="Randomized, repeatable runs of the built door under attack.")
    parser.add_argument("--program", required=True, help="the built door")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--runs", type=int, default=0, help="this many runs")
    parser.add_argument("--minutes", type=float, default=0, help="runs for this long")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--bound", type=float, default=30,
                        help="seconds from an attack (or the exit command) to the door's exit")
    parser.add_argument("--at-once", type=float, default=10,
                        help="seconds from the start for a door that has no session to run")
    parser.add_argument("--replay", type=int, default=-1, help="only the run of this number")
    parser.add_argument("--keep", action="store_true", help="keep every run's directory")
    options = parser.parse_args()
    if options.runs == 0 and options.minutes == 0:
        options.runs = 20
    deadline = time.monotonic() + options.minutes * 60 if options.minutes else None

    outcomes = []
    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=options.jobs) as pool:
        pending = set()
        index = options.replay if options.replay >= 0 else 0
        while True:
            more = (options.replay >= 0 and index == options.replay and not outcomes and
                    not pending) if options.replay >= 0 else (
                index < options.runs if options.runs else time.monotonic() < deadline)
            if more and len(pending) < options.jobs:
                pending.add(pool.submit(Run(index, options.seed, options).execute))
                index += 1
                continue
            if not pending:
                break
            done, pending = concurrent.futures.wait(pending, return_when="FIRST_COMPLETED")
            for future in done:
                outcome = future.result()
                outcomes.append(outcome)
                mark = "FAIL" if outcome.failures else "ok"
                print(f"run {outcome.index:>4} {mark:<4} {outcome.attack} / {outcome.link} / "
                      f"{outcome.detail} -> exit {outcome.code} in {outcome.exit_seconds:.1f} s",
                      flush=True)
                for check, what in outcome.failures.items():
                    print(f"          {check}: {what}", flush=True)
                if outcome.kept_in:
                    print(f"          kept in: {outcome.kept_in}", flush=True)

    outcomes.sort(key=lambda o: o.index)
    minutes = (time.monotonic() - started) / 60
    print(f"\nseed {options.seed}: {len(outcomes)} runs in {minutes:.1f} minutes, "
          f"bound {options.bound:g} s after an attack, {options.at_once:g} s for a door with no "
          f"session")
    print_table(outcomes, "attack", lambda o: o.attack, ATTACKS)
    print_table(outcomes, "link", lambda o: o.link, LINKS)
    print("\ncheck                  failed")
    for check in CHECKS:
        print(f"{check:<22} {sum(1 for o in outcomes if check in o.failures):>6}")
    failed = [o.index for o in outcomes if o.failures]
    if failed:
        print(f"\nfailed runs: {failed}; replay one with --seed {options.seed} --replay N")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
