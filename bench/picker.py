"""The picker's cases for bench/run: its cost per keystroke and its start-up time.

The picker runs on a pseudo-terminal of its own, as on a real one: the benchmark is the user,
writing keys to the terminal and reading the frames back.
- Instructions per keystroke, from callgrind: a scripted session of keys, each sent once the frame
  of the one before has arrived, against a session of no key, both ended by Ctrl-G; the difference
  over the number of keys. Every key costs a frame and every edit a search.
- A paste: 1 KiB of "a a a ...", written to the terminal at once, against the session of no key:
  every byte is applied before one search and one frame.
- Start-up: the wall time from starting `emoji -pick` to its first frame's last byte on the
  terminal, against the musl floor: a static C program that opens /dev/tty and writes the same
  bytes with one write call. Both are started and timed the same way, alternately, many times.
Every case runs with a full state folder (XDG_STATE_HOME): 64 recent emoji, each with the 10
picks kept of it, at ages spread over the weights, a tone, and a tone chosen for 16 emoji; and 100
favourites (XDG_CONFIG_HOME), which the picker reads before its first frame and draws in it.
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
FRAME_END = b"\x1b[?25h"  # what ends every frame: the cursor shown again, in the prompt
# Typing, Backspace, moves (a wheel notch among them), Ctrl-U, Alt-Backspace and Ctrl-W.
SESSION = (list("party") + ["\x7f"] * 5 + list("heart") + ["\x1b[B"] * 3 + ["\x1b[<65;10;10M"]
           + ["\x1b[6~", "\x1b[F", "\x1b[H"] + ["\x15"] + list("cat face") + ["\x1b\x7f", "\x17", "\x1b[A"])
PASTE = "a " * 512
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
    state_folder(tool)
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


def state_folder(tool):
    """A state folder with the most recent picks kept (the first 64 emoji -search lists, 10 picks
    each, the toned ones in a tone), a tone and 16 emoji's own tones, and a configuration folder
    with 100 favourites, in use from the first call on."""
    if "EMOJI_BENCH_STATE" in os.environ:
        return os.environ["EMOJI_BENCH_STATE"]
    folder = os.environ["EMOJI_BENCH_STATE"] = tempfile.mkdtemp()
    for sub in ("emoji", "config/emoji"):
        os.makedirs(os.path.join(folder, sub), mode=0o700)
    listed = [line.split()[0] for line in
              subprocess.run([tool, "-search"], capture_output=True, text=True).stdout.splitlines()]
    toned = [line.split()[0] for line in
             subprocess.run([tool, "-search", "skin", "tone", "dark"], capture_output=True,
                            text=True).stdout.splitlines()][:64]
    now, day = int(time.time()), 86400
    # A line a form, its picks' times newest first, as the picker writes them.
    with open(os.path.join(folder, "emoji", "recent"), "w") as f:
        for i, emoji in enumerate(listed[:32] + toned[:32]):
            f.write(" ".join([emoji] + ["%d" % (now - (pick * 10 + i % 10) * day) for pick in range(10)]) + "\n")
    with open(os.path.join(folder, "emoji", "tone"), "w") as f:
        f.write("3\n")
    with open(os.path.join(folder, "emoji", "tones"), "w") as f:
        f.writelines(emoji + "\n" for emoji in toned[::4])
    with open(os.path.join(folder, "config", "emoji", "favourites"), "w") as f:
        f.write("# the benchmark's favourites\n")
        f.writelines(emoji + "\n" for emoji in listed[100:200])
    os.environ["XDG_STATE_HOME"] = folder
    os.environ["XDG_CONFIG_HOME"] = os.path.join(folder, "config")
    return folder


def cases(tool, floor, quick, print_table):
    folder = state_folder(tool)
    keys = SESSION[:6] if quick else SESSION
    first = len(first_frame(tool))
    frame_bytes = (len(session([tool, "-pick"], keys)) - first) / len(keys)
    idle = callgrind(tool, [])
    per_key = (callgrind(tool, keys) - idle) / len(keys)
    paste = callgrind(tool, [PASTE]) - idle
    tool_ms, floor_ms = startup_ms([[tool, "-pick"], [floor]], 100 if quick else 2000)
    shutil.rmtree(folder)
    print()
    print_table(("picker, %dx%d window, full recents, 100 favourites" % (COLUMNS, ROWS), "keys", "instr/key", "limit", "1 KiB paste instr",
                 "limit", "frame B", "first frame B", "start ms", "musl ms", "ratio", "limit"),
                [("emoji -pick", "%d" % len(keys), "%.0f" % per_key, "500000", "%d" % paste, "5000000",
                  "%.0f" % frame_bytes, "%d" % first, "%.3f" % tool_ms, "%.3f" % floor_ms,
                  "%.3f" % (tool_ms / floor_ms), "1.2")])
