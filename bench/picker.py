"""The picker's cases for bench/run: its cost per keystroke and its start-up time.

The picker runs on a pseudo-terminal of its own, as on a real one: the benchmark is the user,
writing keys to the terminal and reading the frames back.
- Instructions per keystroke, from callgrind: a scripted session of keys, each sent once the frame
  of the one before has arrived, against a session of no key, both ended by Ctrl-G; the difference
  over the number of keys. Every key costs a frame and every edit a search.
- Start-up: the wall time from starting `emoji -pick` to its first frame's last byte on the
  terminal, against the musl floor: a static C program that opens /dev/tty and writes the same
  bytes with one write call. Both are started and timed the same way, alternately, many times.
"""
import fcntl
import os
import re
import select
import shutil
import struct
import subprocess
import tempfile
import termios
import time

ROWS, COLUMNS = 100, 120  # a window whose first frame, of every emoji, is about 4 KB
FRAME_END = b"\x1b[K\x1b[?25h"  # what ends every frame: the prompt's line, then the cursor
SESSION = (list("party") + ["\x7f"] * 5 + list("heart") + ["\x1b[B"] * 3 + ["\x1b[6~", "\x1b[F", "\x1b[H"]
           + ["\x15"] + list("cat face") + ["\x17", "\x1b[A"])
FLOOR = "pick"  # the floor's name among the floors' cases


class Picker:
    """A process on a pseudo-terminal of its own, which is its controlling terminal."""

    def __init__(self, command, stderr="/dev/null"):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        self.slave = os.ttyname(slave)
        os.close(slave)
        self.command, self.stderr = command, stderr

    def start(self):
        # The new session's first terminal opened becomes its controlling terminal.
        self.pid = os.posix_spawn(self.command[0], self.command, os.environ, setsid=True, file_actions=[
            (os.POSIX_SPAWN_OPEN, 0, self.slave, os.O_RDWR, 0),
            (os.POSIX_SPAWN_OPEN, 1, "/dev/null", os.O_WRONLY, 0),
            (os.POSIX_SPAWN_OPEN, 2, self.stderr, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)])
        self.output = b""

    def frames(self, count):
        """Reads until `count` frames in all have arrived."""
        while self.output.count(FRAME_END) < count:
            ready, _, _ = select.select([self.master], [], [], 60)
            if not ready:
                raise SystemExit("the picker drew no frame: %r" % self.output[-200:])
            self.output += os.read(self.master, 1 << 16)

    def end(self):
        os.write(self.master, b"\x07")
        status = os.waitpid(self.pid, 0)[1]
        os.close(self.master)
        return status


def session(command, keys, stderr="/dev/null"):
    """Runs a session of keys, each after the frame before it; gives the terminal's output."""
    picker = Picker(command, stderr)
    picker.start()
    picker.frames(1)
    for i, key in enumerate(keys):
        os.write(picker.master, key.encode())
        picker.frames(i + 2)
    picker.end()
    return picker.output


def callgrind(tool, keys):
    with tempfile.NamedTemporaryFile() as log:
        session([shutil.which("valgrind"), "--tool=callgrind", "--callgrind-out-file=/dev/null",
                 "--log-file=" + log.name, tool, "-pick"], keys)
        return int(re.search(rb"Collected : (\d+)", open(log.name, "rb").read()).group(1))


def first_frame(tool):
    """What the picker writes to the terminal up to the end of its first frame."""
    output = session([tool, "-pick"], [])
    return output[:output.index(FRAME_END) + len(FRAME_END)]


def floor_source(tool):
    body = "".join("\\x%02x" % b for b in first_frame(tool))
    return ('#include <fcntl.h>\n#include <unistd.h>\nstatic const char out[] = "%s";\n'
            'int main(void) {\n  int fd = open("/dev/tty", O_RDWR | O_NOCTTY);\n'
            "  return write(fd, out, sizeof out - 1) == (ssize_t)(sizeof out - 1) ? 0 : 1;\n}\n" % body)


def startup_ms(commands, runs):
    """The mean time from start to the first frame's end, for each command, run alternately."""
    totals = [0.0] * len(commands)
    for run in range(runs + runs // 10):
        for i, command in enumerate(commands):
            picker = Picker(command)
            start = time.perf_counter()
            picker.start()
            picker.frames(1)
            elapsed = time.perf_counter() - start
            picker.end()
            if run >= runs // 10:  # the first tenth warms up
                totals[i] += elapsed
    return [t / runs * 1e3 for t in totals]


def cases(tool, floor, quick, print_table):
    keys = SESSION[:6] if quick else SESSION
    first = len(first_frame(tool))
    frame_bytes = (len(session([tool, "-pick"], keys)) - first) / len(keys)
    per_key = (callgrind(tool, keys) - callgrind(tool, [])) / len(keys)
    tool_ms, floor_ms = startup_ms([[tool, "-pick"], [floor]], 100 if quick else 2000)
    print()
    print_table(("picker, %dx%d window" % (COLUMNS, ROWS), "keys", "instr/key", "limit", "frame B",
                 "first frame B", "start ms", "musl ms", "ratio", "limit"),
                [("emoji -pick", "%d" % len(keys), "%.0f" % per_key, "500000", "%.0f" % frame_bytes,
                  "%d" % first, "%.3f" % tool_ms, "%.3f" % floor_ms, "%.3f" % (tool_ms / floor_ms),
                  "1.2")])
