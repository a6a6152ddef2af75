#!/usr/bin/env python3
"""-type, -copy and the README's launcher recipes in real sessions: X11 (Xvfb, i3, xterm), Wayland
(headless sway, foot) and tmux's display-popup.

Usage: desktop_session_test.py EMOJI README [X11 | Wayland | TmuxPopup]
Each class starts its servers, in a home of its own, and stops them. What a window receives is
recorded by a terminal running `cat` in raw mode into a file: the bytes typed, as they came.
"""
import glob
import json
import os
import pwd
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import termios
import time
import unittest

from home import private_home

EMOJI = README = None
WAIT = 20  # seconds for anything to happen before a test gives up

# What typing tools get wrong: a ZWJ sequence, a toned emoji, a flag, a keycap, a U+FE0F at the end.
KINDS = [(["family_man_woman_girl_boy"], "👨‍👩‍👧‍👦"), (["-tone=3", "+1"], "👍🏽"), (["fr"], "🇫🇷"),
         (["hash"], "#️⃣"), (["relaxed"], "☺️")]
NEEDS = b"emoji: -type needs wtype (Wayland) or xdotool (X11)\n"
NO_CLIPBOARD = b"emoji: -copy: no clipboard (wl-copy, xclip or xsel) and no terminal\n"


def wait_for(holds, what, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = holds()
        if value:
            return value
        time.sleep(0.005)
    raise AssertionError("no " + what)


def recipe(comment):
    """The lines after `comment` in a code block of the README, up to a blank line or its end."""
    with open(README, encoding="utf-8") as f:
        lines = f.read().split("\n")
    block = []
    for line in lines[lines.index(comment) + 1:]:
        if not line.strip() or line.startswith("```"):
            return block
        block.append(line)


def picker_ready(executable):
    """The process of a picker run from `executable` that reads its terminal in raw mode: it has
    taken it, and keys that reach the terminal now reach it."""
    for process in glob.glob("/proc/[0-9]*"):
        try:
            with open(os.path.join(process, "cmdline"), "rb") as f:
                if b"-pick" not in f.read().split(b"\0") or os.readlink(process + "/exe") != executable:
                    continue
            fd = os.open(os.path.join(process, "fd", "0"), os.O_RDONLY | os.O_NOCTTY)
        except OSError:
            continue
        try:
            if os.isatty(fd) and not termios.tcgetattr(fd)[3] & termios.ICANON:
                return int(os.path.basename(process))
        finally:
            os.close(fd)
    return None


def bytes_read(pid):
    with open("/proc/%d/io" % pid) as f:
        return int(f.read().split("rchar: ")[1].split()[0])


def until_read(pid, probe):
    """Sends the key `probe` sends (one the picker does nothing with) until the picker has read
    it: a terminal that has just taken the focus may drop the first keys it is sent."""
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        before = bytes_read(pid)
        probe()
        try:
            return wait_for(lambda: bytes_read(pid) > before, "key read", timeout=0.5)
        except AssertionError:
            pass
    raise AssertionError("the picker reads no key")


class Recorder:
    """A terminal's `cat` in raw mode, writing what its window receives to a file."""

    def __init__(self, path):
        self.path = path
        self.mark = 0

    def ready(self):
        # The shell opens the file after stty has run.
        return os.path.exists(self.path)

    def since(self):
        with open(self.path, "rb") as f:
            return f.read()[self.mark:]

    def expect(self, test, text):
        """What came since the last call is `text`, byte for byte."""
        wanted = text.encode()
        try:
            wait_for(lambda: len(self.since()) >= len(wanted), "%r in the window" % text, timeout=5)
            time.sleep(0.1)  # for anything more that would follow
        except AssertionError:
            pass
        got = self.since()
        self.mark += len(got)
        test.assertEqual(got.decode(errors="replace"), text)
        test.assertEqual(got, wanted)


class Session(unittest.TestCase):
    """What the X11 and Wayland sessions share: a folder, the tool on PATH, and its runs."""
    processes = []

    @classmethod
    def prepare(cls, prefix):
        cls.folder = tempfile.mkdtemp(prefix=prefix)
        cls.bin = os.path.join(cls.folder, "bin")
        os.mkdir(cls.bin)
        cls.executable = os.path.join(cls.bin, "emoji")
        shutil.copy(EMOJI, cls.executable)
        cls.env = private_home({"PATH": cls.bin + ":/usr/bin:/bin", "LC_ALL": "C.UTF-8"}, cls.folder)
        cls.processes = []

    @classmethod
    def start(cls, command, log, **kw):
        with open(os.path.join(cls.folder, log), "ab") as out:
            p = subprocess.Popen(cls.wrap(command), env=kw.pop("env", cls.env), stdin=subprocess.DEVNULL,
                                 stdout=out, stderr=subprocess.STDOUT, **kw)
        cls.processes.append(p)
        return p

    @classmethod
    def wrap(cls, command):
        return command

    @classmethod
    def tearDownClass(cls):
        for p in reversed(cls.processes):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def emoji(self, *args, env=None, **kw):
        """Runs the tool as the session's user: (status, stdout, stderr)."""
        p = subprocess.run(self.wrap(["emoji", *args]), env=env or self.env, stdout=subprocess.PIPE,
                           stderr=kw.pop("stderr", subprocess.PIPE), timeout=WAIT, **kw)
        return p.returncode, p.stdout, p.stderr

    def output(self, *command, env=None):
        return subprocess.run(self.wrap(list(command)), env=env or self.env, capture_output=True,
                              timeout=WAIT, check=True).stdout

    def check_types_every_kind(self):
        for args, emoji in KINDS:
            with self.subTest(emoji=emoji):
                self.assertEqual(self.emoji("-type", *args), (0, b"", b""))
                self.recorder.expect(self, emoji)

    def check_copies(self, paste, env=None, terminal=None):
        """-copy leaves the emoji on the clipboard once the tool, and its terminal, have gone; and
        a caller that reads the tool's pipes to their end gets them back at once."""
        env = env or self.env
        for args, out, emoji in ((["tada"], "🎉\n", "🎉"), (["-n", "-tone=5", "wave"], "👋🏿", "👋🏿"),
                                 (["-search", "party"], None, "🎉")):
            with self.subTest(args=args):
                # As $(...) and a pipe read them, to their end: the clipboard tool holds neither.
                status, got, err = self.emoji("-copy", *args, env=env, stderr=subprocess.STDOUT)
                self.assertEqual((status, err), (0, None))
                if out is not None:
                    self.assertEqual(got.decode(), out)
                else:
                    self.assertTrue(got.decode().startswith("🎉 :tada: party popper\n"), got)
                self.assertEqual(self.pasted(paste, env, emoji), emoji)
        if terminal:
            self.start(terminal + ["emoji", "-copy", "-tone=dark", "+1"], "copy-terminal.log", env=env).wait(WAIT)
            self.assertEqual(self.pasted(paste, env, "👍🏿"), "👍🏿")

    def pasted(self, paste, env, expected):
        """What the clipboard holds, once it holds `expected` or a few seconds have passed: xclip's
        server, forked as it exits, takes the selection a moment after."""
        deadline = time.monotonic() + 5
        while True:
            held = subprocess.run(self.wrap(list(paste)), env=env, capture_output=True, timeout=WAIT).stdout.decode()
            if held == expected or time.monotonic() > deadline:
                return held
            time.sleep(0.02)


class X11(Session):
    @classmethod
    def setUpClass(cls):
        cls.prepare("emoji-x11-")
        read, write = os.pipe()
        cls.start(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                  "xvfb.log", pass_fds=[write])
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            piece = os.read(read, 16)
            if not piece:
                raise AssertionError("Xvfb gave no display")
            number += piece
        os.close(read)
        cls.display = int(number)
        cls.env["DISPLAY"] = ":%d" % cls.display
        config = os.path.join(cls.folder, "i3.config")
        with open(config, "w") as f:
            # The first line keeps i3 from taking it for a version 3 file, which it would convert.
            f.write("# i3 config file (v4)\nfont fixed\nset $mod Mod4\n" + "\n".join(recipe("# i3, in ~/.config/i3/config")) + "\n")
            # What the latency is measured through: a key, the tool, the window. On the key's
            # release: until then i3 holds the keyboard, and keys typed go to it.
            f.write("bindsym --release $mod+t exec --no-startup-id emoji -type tada\n")
        cls.start(["i3", "-c", config], "i3.log")
        cls.recorder = Recorder(os.path.join(cls.folder, "received"))
        cls.start(["xterm", "-class", "recorder", "-e", "sh", "-c",
                   "stty raw -echo; exec cat > " + shlex.quote(cls.recorder.path)], "xterm.log")
        wait_for(cls.recorder.ready, "recorder")
        cls.window = wait_for(lambda: cls.xdotool("search", "--class", "recorder"), "recorder window").split()[0]
        wait_for(lambda: cls.xdotool("getactivewindow") == cls.window, "focus on the recorder")

    def setUp(self):
        self.xdotool("windowactivate", "--sync", self.window)

    @classmethod
    def xdotool(cls, *args):
        p = subprocess.run(["xdotool", *args], env=cls.env, capture_output=True, text=True)
        return p.stdout.strip() if p.returncode == 0 else ""

    def test_types_every_kind_byte_exact(self):
        self.check_types_every_kind()

    def test_types_into_the_window_given_and_through_xdotool_where_wtype_fails(self):
        other = Recorder(os.path.join(self.folder, "other"))
        xterm = self.start(["xterm", "-class", "other", "-e", "sh", "-c",
                            "stty raw -echo; exec cat > " + shlex.quote(other.path)], "other.log")
        try:
            wait_for(other.ready, "other terminal")
            wait_for(lambda: self.xdotool("getactivewindow") not in ("", self.window), "focus elsewhere")
            self.assertEqual(self.emoji("-type", "kosovo", env=dict(self.env, EMOJI_WINDOW=self.window)),
                             (0, b"", b""))
            self.recorder.expect(self, "🇽🇰")
            self.assertEqual(self.xdotool("getactivewindow"), self.window)
            # wtype finds no compositor; xdotool types into the window that has the focus.
            wayland = dict(self.env, WAYLAND_DISPLAY="no-such-compositor")
            self.assertEqual(self.emoji("-type", "heart", env=wayland), (0, b"", b""))
            self.recorder.expect(self, "❤️")
            other.expect(self, "")
        finally:
            xterm.terminate()
            xterm.wait()

    def test_copies_with_xclip_or_xsel(self):
        self.check_copies(["xclip", "-selection", "clipboard", "-o"], terminal=["xterm", "-e"])
        # Without xclip: xsel.
        only = os.path.join(self.folder, "only-xsel")
        os.makedirs(only, exist_ok=True)
        for tool in ("emoji", "xsel"):
            if not os.path.exists(os.path.join(only, tool)):
                os.symlink(shutil.which(tool, path=self.env["PATH"]), os.path.join(only, tool))
        self.check_copies(["xsel", "-b", "-o"], env=dict(self.env, PATH=only))

    def test_failures(self):
        nowhere = dict(self.env, DISPLAY=":%d" % (self.display + 100))
        no_tools = dict(self.env, PATH=self.bin)
        self.assertEqual(self.emoji("-type", "tada", env=nowhere), (1, b"", b"emoji: -type: xdotool failed\n"))
        self.assertEqual(self.emoji("-type", "tada", env=no_tools), (2, b"", NEEDS))
        # With no terminal either, the emoji is written all the same.
        self.assertEqual(self.emoji("-copy", "tada", env=nowhere, start_new_session=True),
                         (1, "🎉\n".encode(), NO_CLIPBOARD))
        self.recorder.expect(self, "")

    def test_launcher_recipe_types_into_the_window_that_had_the_focus(self):
        # The README's binding: the picker's terminal opens and takes the focus, the pick goes
        # back to the window that had it.
        self.xdotool("key", "super+period")
        until_read(wait_for(lambda: picker_ready(self.executable), "picker"),
                   lambda: self.xdotool("key", "ctrl+u"))
        picker = self.xdotool("getactivewindow")
        self.assertNotEqual(picker, self.window)
        self.xdotool("type", "--delay", "20", "party popper")
        start = time.monotonic()
        self.xdotool("key", "Return")
        wait_for(lambda: self.recorder.since() == "🎉".encode(), "🎉 in the window")
        print("\nEnter in the picker to emoji in the window that had the focus (i3, xterm): %.0f ms"
              % ((time.monotonic() - start) * 1000), file=sys.stderr)
        self.recorder.expect(self, "🎉")
        wait_for(lambda: self.xdotool("getactivewindow") == self.window, "focus back")
        self.assertEqual(self.xdotool("search", "--class", "emoji-picker"), "")

    def test_key_press_to_emoji(self):
        """Measured, not judged: from a bound key's press to the emoji in the window."""
        times = []
        for _ in range(10):
            start = time.monotonic()
            self.xdotool("key", "super+t")
            wait_for(lambda: self.recorder.since() == "🎉".encode(), "🎉 in the window")
            times.append((time.monotonic() - start) * 1000)
            self.recorder.expect(self, "🎉")
        print("\nkey press to emoji (i3, emoji -type tada, xdotool, xterm): median %.0f ms, %.0f to %.0f ms "
              "in %d runs" % (statistics.median(times), min(times), max(times), len(times)), file=sys.stderr)


class Wayland(Session):
    """sway refuses to run as root: it, its clients and the tool run as a user of their own."""
    USER = "emoji-test"

    @classmethod
    def setUpClass(cls):
        try:
            pwd.getpwnam(cls.USER)
        except KeyError:
            subprocess.run(["useradd", "--system", "--user-group", "--no-create-home", "--home-dir", "/nonexistent",
                            "--shell", "/usr/sbin/nologin", cls.USER], check=False)
        user = pwd.getpwnam(cls.USER)
        cls.setpriv = shutil.which("setpriv")
        cls.uid, cls.gid = user.pw_uid, user.pw_gid
        cls.prepare("emoji-wayland-")
        for root, folders, files in os.walk(cls.folder):
            for name in [root] + [os.path.join(root, n) for n in folders + files]:
                os.chown(name, cls.uid, cls.gid)
        os.chmod(cls.folder, 0o755)
        runtime = cls.env["XDG_RUNTIME_DIR"]
        config = os.path.join(cls.folder, "sway.config")
        with open(config, "w") as f:
            f.write("xwayland disable\nset $mod Mod4\n" + "\n".join(recipe("# sway, in ~/.config/sway/config")) + "\n")
        cls.start(["sway", "-c", config], "sway.log",
                  env=dict(cls.env, WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman"))
        socket = wait_for(lambda: [n for n in os.listdir(runtime) if n.startswith("wayland-") and
                                   not n.endswith(".lock")], "Wayland socket")[0]
        cls.env["WAYLAND_DISPLAY"] = socket
        cls.env["SWAYSOCK"] = wait_for(lambda: glob.glob(os.path.join(runtime, "sway-ipc.*.sock")), "sway IPC")[0]
        cls.recorder = Recorder(os.path.join(cls.folder, "received"))
        cls.start(["foot", "--app-id=recorder", "sh", "-c",
                   "stty raw -echo; exec cat > " + shlex.quote(cls.recorder.path)], "foot.log")
        wait_for(cls.recorder.ready, "recorder")
        wait_for(lambda: cls.focused() == "recorder", "focus on the recorder")

    def setUp(self):
        self.output("swaymsg", "[app_id=recorder] focus")
        wait_for(lambda: self.focused() == "recorder", "focus on the recorder")

    @classmethod
    def wrap(cls, command):
        return [cls.setpriv, "--reuid=%d" % cls.uid, "--regid=%d" % cls.gid, "--clear-groups", "--", *command]

    @classmethod
    def focused(cls):
        p = subprocess.run(cls.wrap(["swaymsg", "-t", "get_tree"]), env=cls.env, capture_output=True, text=True)
        nodes = [json.loads(p.stdout)] if p.returncode == 0 else []
        while nodes:
            node = nodes.pop()
            if node.get("focused"):
                return node.get("app_id")
            nodes += node.get("nodes", []) + node.get("floating_nodes", [])
        return None

    def test_types_every_kind_byte_exact(self):
        self.check_types_every_kind()

    def test_copies_with_wl_copy(self):
        self.check_copies(["wl-paste", "--no-newline"], terminal=["foot"])

    def test_failures(self):
        nowhere = dict(self.env, WAYLAND_DISPLAY="no-such-compositor")
        self.assertEqual(self.emoji("-type", "tada", env=nowhere), (1, b"", b"emoji: -type: wtype failed\n"))
        self.assertEqual(self.emoji("-type", "tada", env=dict(self.env, PATH=self.bin)), (2, b"", NEEDS))
        self.assertEqual(self.emoji("-copy", "tada", env=nowhere, start_new_session=True),
                         (1, "🎉\n".encode(), NO_CLIPBOARD))
        self.recorder.expect(self, "")

    def test_launcher_recipe_types_into_the_window_that_had_the_focus(self):
        # The README's binding, with two emoji marked: they go through the file as one field.
        self.output("wtype", "-M", "logo", "-k", "period", "-m", "logo")
        until_read(wait_for(lambda: picker_ready(self.executable), "picker"),
                   lambda: self.output("wtype", "-s", "50", "-M", "ctrl", "-k", "u", "-m", "ctrl"))
        self.assertEqual(self.focused(), "emoji-picker")
        # One wtype for all the keys: each one's keymap, new to the terminal, may cost a key.
        self.output("wtype", "-s", "50", "party", "-k", "Tab", "-k", "Tab", "-k", "Return")
        self.recorder.expect(self, "🎉🥳")
        wait_for(lambda: self.focused() == "recorder", "focus back")


class TmuxPopup(unittest.TestCase):
    """The README's binding in an inner tmux, attached in an outer one that is typed to: the
    popup's pick goes to the pane as keys, with no Enter."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="emoji-tmux-")
        bin = os.path.join(cls.folder, "bin")
        os.mkdir(bin)
        cls.executable = os.path.join(bin, "emoji")
        shutil.copy(EMOJI, cls.executable)
        cls.env = private_home({"PATH": bin + ":/usr/bin:/bin", "LC_ALL": "C.UTF-8", "TERM": "xterm-256color"},
                               cls.folder)
        config = os.path.join(cls.folder, "tmux.conf")
        with open(config, "w") as f:
            f.write("\n".join(recipe("# tmux, in ~/.tmux.conf")) + "\n")
        cls.inner, cls.outer = os.path.join(cls.folder, "inner"), os.path.join(cls.folder, "outer")
        cls.recorder = Recorder(os.path.join(cls.folder, "received"))
        cls.tmux(cls.inner, "-f", config, "new-session", "-d", "-x", "80", "-y", "24",
                 "stty raw -echo; exec cat > " + shlex.quote(cls.recorder.path))
        cls.tmux(cls.outer, "-f", "/dev/null", "new-session", "-d", "-x", "100", "-y", "30",
                 "tmux -S %s attach" % shlex.quote(cls.inner))
        wait_for(cls.recorder.ready, "recorder")
        wait_for(lambda: cls.tmux(cls.inner, "list-clients").strip(), "attached client")

    @classmethod
    def tmux(cls, socket, *args):
        return subprocess.run(["tmux", "-S", socket, *args], env=cls.env, capture_output=True, text=True,
                              check=True).stdout

    @classmethod
    def tearDownClass(cls):
        for socket in (cls.outer, cls.inner):
            subprocess.run(["tmux", "-S", socket, "kill-server"], capture_output=True)
        shutil.rmtree(cls.folder, ignore_errors=True)

    def popup(self):
        self.tmux(self.outer, "send-keys", "C-b", "e")
        wait_for(lambda: picker_ready(self.executable) and "/1923" in self.tmux(self.outer, "capture-pane", "-p"), "popup")

    def test_pick_goes_to_the_prompt_without_enter(self):
        self.popup()
        self.tmux(self.outer, "send-keys", "-l", "thumbs up dark skin tone")
        self.tmux(self.outer, "send-keys", "Enter")
        self.recorder.expect(self, "👍🏿")
        # Esc sends nothing.
        self.popup()
        self.tmux(self.outer, "send-keys", "Escape")
        wait_for(lambda: "/1923" not in self.tmux(self.outer, "capture-pane", "-p"), "popup closed")
        self.recorder.expect(self, "")


if __name__ == "__main__":
    EMOJI = os.path.abspath(sys.argv.pop(1))
    README = sys.argv.pop(1)
    unittest.main()
