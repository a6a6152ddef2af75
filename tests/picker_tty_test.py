#!/usr/bin/env python3
"""The picker in a real terminal: tmux, typed to with send-keys and read with capture-pane.

Usage: picker_tty_test.py EMOJI   (the executable)
Each test runs a shell in a tmux server of its own, on a private socket, and the picker in that
shell, with its standard output and status written to files.
"""
import os
import shlex
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from home import private_home

EMOJI = None
WAIT = 20  # seconds for anything to show up before a test gives up


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def search(*words):
    """The -search lines for the words: what the picker's rows begin with."""
    return subprocess.run([EMOJI, "-search", *words], capture_output=True, text=True).stdout.splitlines()


class Pane:
    def __init__(self, folder, width=80, height=12):
        self.folder = folder
        self.socket = os.path.join(folder, "tmux")
        env = private_home(dict(os.environ, LC_ALL="C.UTF-8"), folder)
        env.pop("TMUX", None)
        self.tmux("-f", "/dev/null", "new-session", "-d", "-x", str(width), "-y", str(height),
                  "PS1='$ ' ENV= exec sh", env=env)
        self.tmux("set", "-g", "status", "off")
        self.wait_for(lambda screen: screen.startswith("$"), "the shell's prompt")

    def tmux(self, *args, env=None):
        return subprocess.run(["tmux", "-S", self.socket, *args], check=True, capture_output=True, text=True,
                              env=env).stdout

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True)

    def keys(self, *keys):
        self.tmux("send-keys", *keys)

    def screen(self):
        return self.tmux("capture-pane", "-p")

    def wait_for(self, holds, what):
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            screen = self.screen()
            if holds(screen):
                return screen
            time.sleep(0.05)
        raise AssertionError("no %s on the screen:\n%s" % (what, self.screen()))

    def run(self, *args):
        """Starts the picker from the shell, and waits for its first frame."""
        out, status = os.path.join(self.folder, "out"), os.path.join(self.folder, "status")
        for path in (out, status):
            if os.path.exists(path):
                os.remove(path)
        command = " ".join(map(shlex.quote, [EMOJI, *args]))
        self.keys("-l", "%s >%s; echo $? >%s" % (command, out, status))
        self.keys("Enter")
        return self.wait_for(lambda screen: screen.startswith(">"), "picker")

    def picker(self):
        """The picker's process: the shell's only child while it runs."""
        shell = int(self.tmux("display", "-p", "#{pane_pid}"))
        (child,) = read("/proc/%d/task/%d/children" % (shell, shell)).split()
        return int(child)

    def result(self):
        """The picker's standard output and status, once it has ended."""
        out, status = os.path.join(self.folder, "out"), os.path.join(self.folder, "status")
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            if os.path.exists(status) and read(status).endswith("\n"):
                return read(out), int(read(status))
            time.sleep(0.05)
        raise AssertionError("the picker did not end:\n%s" % self.screen())


class Picker(unittest.TestCase):
    def pane(self, **size):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        pane = Pane(folder.name, **size)
        self.addCleanup(pane.close)
        return pane

    def test_typed_query_and_enter(self):
        pane = self.pane()
        pane.run("-pick")
        pane.keys("-l", "party")
        screen = pane.wait_for(lambda s: s.startswith("> party"), "query")
        self.assertTrue(screen.splitlines()[1].startswith("🎉"), screen)
        pane.keys("Enter")
        self.assertEqual(pane.result(), ("🎉\n", 0))

    def test_down_takes_the_second_result(self):
        pane = self.pane()
        pane.run("-pick", "thumbs")
        pane.keys("Down")
        pane.keys("Enter")
        second = search("thumbs")[1].split()[0]
        self.assertEqual(second, "👎")
        self.assertEqual(pane.result(), (second + "\n", 0))

    def test_cancel_restores_the_terminal(self):
        for key in ("Escape", "C-c", "C-g", "SIGTERM", "SIGHUP"):
            with self.subTest(key=key):
                pane = self.pane()
                stty = os.path.join(pane.folder, "stty")
                pane.keys("-l", "stty -g >%s.before" % stty)
                pane.keys("Enter")
                pane.run("-pick", "smile")
                if key.startswith("SIG"):
                    os.kill(pane.picker(), getattr(signal, key))
                else:
                    pane.keys(key)
                self.assertEqual(pane.result(), ("", 1))
                pane.keys("-l", "stty -g >%s.after" % stty)
                pane.keys("Enter")
                pane.wait_for(lambda s: os.path.exists(stty + ".after"), "stty")
                time.sleep(0.2)
                self.assertEqual(read(stty + ".after"), read(stty + ".before"))
                # The main screen again, with the shell's lines on it and none of the picker's.
                screen = pane.screen()
                self.assertIn("stty -g >%s.before" % stty, screen)
                self.assertNotIn("smiling", screen)
                self.assertTrue(screen.rstrip().endswith("$"), screen)

    def check_rows(self, screen, width, expected):
        lines = screen.rstrip("\n").split("\n")
        self.assertEqual(lines[0], "> smile")
        self.assertEqual(len(lines), 12, screen)
        for line, full in zip(lines[1:], expected):
            # A row that ran past the edge would wrap into the next one, or overwrite the last column.
            self.assertTrue(full.startswith(line.rstrip()) and len(line.rstrip()) > 2, (line, full))
            self.assertLessEqual(len(line.rstrip()) + 1, width)  # the emoji: one code point, two columns

    def test_rows_are_cut_to_a_narrow_pane_and_redrawn_on_resize(self):
        pane = self.pane(width=30, height=12)
        expected = search("smile")
        self.check_rows(pane.run("-pick", "smile"), 30, expected)
        pane.tmux("resize-window", "-x", "50")
        # The first row is the longest of them.
        screen = pane.wait_for(lambda s: len(s.split("\n")[1].rstrip()) > 30, "redrawn frame")
        self.check_rows(screen, 50, expected)
        pane.keys("Escape")
        self.assertEqual(pane.result(), ("", 1))

    def test_pasted_emoji_with_a_skin_tone(self):
        pane = self.pane()
        pane.run("-pick")
        pane.tmux("set-buffer", "👍🏽")
        pane.tmux("paste-buffer")
        screen = pane.wait_for(lambda s: "\n👍" in s, "result")
        self.assertTrue(screen.splitlines()[1].startswith("👍 :+1:"), screen)
        pane.keys("Enter")
        self.assertEqual(pane.result(), ("👍\n", 0))

    def test_copy_sends_the_emoji_to_the_clipboard(self):
        # Sequences of 4, 6 and 8 bytes: base64 with two, no and one padding characters.
        for query, emoji in (("party", "🎉"), ("relaxed", "☺️"), ("cote_divoire", "🇨🇮")):
            with self.subTest(emoji=emoji):
                pane = self.pane()
                pane.tmux("set", "-g", "set-clipboard", "on")
                pane.run("-pick", "-copy", query)
                pane.keys("Enter")
                self.assertEqual(pane.result(), (emoji + "\n", 0))
                self.assertEqual(pane.tmux("show-buffer"), emoji)

    def test_without_a_terminal(self):
        p = subprocess.run([EMOJI, "-pick", "party"], stdin=subprocess.DEVNULL, capture_output=True,
                           start_new_session=True, timeout=WAIT)
        self.assertEqual((p.returncode, p.stdout, p.stderr), (1, b"", b""))


if __name__ == "__main__":
    EMOJI = os.path.abspath(sys.argv.pop(1))
    unittest.main()
