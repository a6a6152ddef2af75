#!/usr/bin/env python3
"""The picker in a real terminal: tmux, typed to with send-keys and read with capture-pane; and
xterm under Xvfb for what depends on how a terminal draws wide emoji.

Usage: picker_tty_test.py EMOJI   (the executable)
Each test runs bash in a tmux server of its own, on a private socket, with a home and state folder
of its own, and the picker in that shell, with its standard output and status written to files.
"""
import os
import re
import shlex
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from home import private_home

EMOJI = None
WAIT = 20  # seconds for anything to show up before a test gives up


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def search(*words):
    """The -search lines for the words: what the picker's rows hold."""
    return subprocess.run([EMOJI, "-search", *words], capture_output=True, text=True).stdout.splitlines()


def first(*words):
    return [line.split()[0] for line in search(*words)]


# Rows of sequences wider than four columns, and the text after the emoji on each.
WIDE_ROWS = ((["family", "man", "woman", "girl", "boy"], ":family_man_woman_girl_boy: family: man, woman, girl, boy"),
             (["handshake", "light", "skin", "tone", "dark", "skin", "tone"],
              ":handshake: handshake: light skin tone, dark skin tone"))


class Pane:
    def __init__(self, folder, width=80, height=12):
        self.folder = folder
        self.socket = os.path.join(folder, "tmux")
        self.env = private_home(dict(os.environ, LC_ALL="C.UTF-8"), folder)
        self.state = os.path.join(self.env["XDG_STATE_HOME"], "emoji")
        # No display: -copy then takes the terminal's clipboard, which the tests read through tmux.
        for name in ("TMUX", "DISPLAY", "WAYLAND_DISPLAY"):
            self.env.pop(name, None)
        # No core file from SIGQUIT; bash for job control (Ctrl-Z, fg).
        self.tmux("-f", "/dev/null", "new-session", "-d", "-x", str(width), "-y", str(height),
                  "ulimit -c 0; PS1='$ ' exec bash --norc --noprofile", env=self.env)
        self.tmux("set", "-g", "status", "off")
        self.wait_for(lambda screen: screen.startswith("$"), "the shell's prompt")

    def tmux(self, *args, env=None):
        return subprocess.run(["tmux", "-S", self.socket, *args], check=True, capture_output=True, text=True,
                              env=env).stdout

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True)

    def keys(self, *keys):
        self.tmux("send-keys", *keys)

    def bytes(self, data):
        """Sends bytes as they are, as a terminal would for a key or a mouse report."""
        self.tmux("send-keys", "-H", *("%02x" % b for b in data))

    def screen(self):
        return self.tmux("capture-pane", "-p")

    def lines(self):
        return self.screen().split("\n")

    def wait_for(self, holds, what):
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            screen = self.screen()
            if holds(screen):
                return screen
            time.sleep(0.05)
        raise AssertionError("no %s on the screen:\n%s" % (what, self.screen()))

    def shell(self, line):
        """Types a command line into the shell and waits for it to have run (a file it touches)."""
        done = os.path.join(self.folder, "done")
        if os.path.exists(done):
            os.remove(done)
        self.keys("-l", "%s; : >%s" % (line, done))
        self.keys("Enter")
        deadline = time.monotonic() + WAIT
        while not os.path.exists(done):
            if time.monotonic() > deadline:
                raise AssertionError("the shell did not run %r:\n%s" % (line, self.screen()))
            time.sleep(0.05)

    def start(self, *args, alone=False):
        """Starts the picker from the shell; `alone` as a command of its own, whose status is read
        once it has ended (bash ends a list at a child's SIGINT, and goes on at a stop)."""
        out, status = os.path.join(self.folder, "out"), os.path.join(self.folder, "status")
        for path in (out, status):
            if os.path.exists(path):
                os.remove(path)
        command = " ".join(map(shlex.quote, [EMOJI, *args]))
        self.alone = alone
        self.keys("-l", "%s >%s" % (command, out) + ("" if alone else "; echo $? >%s" % status))
        self.keys("Enter")

    def run(self, *args, alone=False):
        """Starts the picker and waits for its first frame."""
        self.start(*args, alone=alone)
        return self.wait_for(lambda screen: screen.startswith(">") and "/1923" in screen, "picker")

    def children(self):
        shell = int(self.tmux("display", "-p", "#{pane_pid}"))
        return read("/proc/%d/task/%d/children" % (shell, shell)).split()

    def picker(self):
        """The picker's process: the shell's only child while it runs."""
        (child,) = self.children()
        return int(child)

    def result(self):
        """The picker's standard output and status, once it has ended."""
        out, status = os.path.join(self.folder, "out"), os.path.join(self.folder, "status")
        deadline = time.monotonic() + WAIT
        if self.alone:
            while self.children() and time.monotonic() < deadline:
                time.sleep(0.05)
            self.keys("-l", "echo $? >%s" % status)
            self.keys("Enter")
        while time.monotonic() < deadline:
            if os.path.exists(status) and read(status).endswith("\n"):
                return read(out), int(read(status))
            time.sleep(0.05)
        raise AssertionError("the picker did not end:\n%s" % self.screen())

    def stty(self, name):
        path = os.path.join(self.folder, "stty." + name)
        self.shell("stty -g >%s" % path)
        return read(path)

    def recent(self):
        """The forms of the recent file's lines, one a line, without their times."""
        path = os.path.join(self.state, "recent")
        if not os.path.exists(path):
            return None
        return "".join(line.split(" ")[0] + "\n" for line in read(path).splitlines())

    def write(self, folder, name, text):
        """A file of the picker's, written by hand: in the state folder or the configuration's."""
        os.makedirs(folder, mode=0o700, exist_ok=True)
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            f.write(text)

    def config(self):
        return os.path.join(self.env["XDG_CONFIG_HOME"], "emoji")


def picks(*forms):
    """A recent file's lines for picks of forms, each with its age in days, newest first."""
    now, times = int(time.time()), {}
    for form, days in forms:
        times.setdefault(form, []).append(now - int(days * 86400))
    return "".join(" ".join([form] + [str(t) for t in picked]) + "\n" for form, picked in times.items())


def selected_row(pane):
    """The list row in reverse video, as text."""
    for line in pane.tmux("capture-pane", "-p", "-e").split("\n"):
        if re.search("\x1b\\[([0-9;]*;)?7m", line):
            return line
    return None


def mouse_modes(pane):
    """Whether the pane reports the mouse, and in SGR's form: "11" while the picker runs."""
    return pane.tmux("display", "-p", "#{mouse_standard_flag}#{mouse_sgr_flag}").strip()


class Picker(unittest.TestCase):
    def pane_folder(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        return folder.name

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
        self.assertRegex(screen.split("\n")[2], "^ 🎉 +:tada: party popper", screen)
        pane.keys("Enter")
        self.assertEqual(pane.result(), ("🎉\n", 0))

    def test_down_takes_the_second_result(self):
        pane = self.pane()
        pane.run("-pick", "thumbs")
        pane.keys("Down")
        pane.keys("Enter")
        self.assertEqual(first("thumbs")[1], "👎")
        self.assertEqual(pane.result(), ("👎\n", 0))

    def test_every_way_out_restores_the_terminal(self):
        # Keys give 1; a signal ends the picker as it would any process, so the shell sees 128+n.
        ways = [("Escape", 1), ("C-c", 1), ("C-g", 1)] + [
            (name, 128 + getattr(signal, name)) for name in ("SIGTERM", "SIGHUP", "SIGINT", "SIGQUIT", "SIGUSR1",
                                                             "SIGALRM", "SIGPIPE", "SIGSEGV", "SIGBUS")]
        for way, status in ways:
            with self.subTest(way=way):
                pane = self.pane()
                before = pane.stty("before")
                pane.run("-pick", "smile", alone=True)
                if way.startswith("SIG"):
                    os.kill(pane.picker(), getattr(signal, way))
                else:
                    pane.keys(way)
                self.assertEqual(pane.result(), ("", status))
                self.assertEqual(pane.stty("after"), before)
                # The main screen again, with the shell's lines on it and none of the picker's.
                screen = pane.screen()
                self.assertIn("stty -g >", screen)
                self.assertNotIn("smiling", screen)
                self.assertNotIn("/1923", screen)

    def test_stop_and_continue(self):
        for how in ("SIGTSTP", "C-z"):
            with self.subTest(how=how):
                pane = self.pane()
                before = pane.stty("before")
                pane.run("-pick", alone=True)
                pane.keys("-l", "thumbs")
                pane.wait_for(lambda s: s.startswith("> thumbs"), "query")
                if how == "C-z":
                    pane.keys("C-z")
                else:
                    os.kill(pane.picker(), signal.SIGTSTP)
                # The shell's own screen, with its report and prompt, in its own modes.
                pane.wait_for(lambda s: "Stopped" in s and "/1923" not in s, "the shell's report")
                self.assertEqual(pane.stty("stopped"), before)
                self.assertEqual(mouse_modes(pane), "00")
                pane.keys("-l", "fg")
                pane.keys("Enter")
                pane.wait_for(lambda s: s.startswith("> thumbs") and "/1923" in s, "the picker redrawn")
                # Raw mode again: Down moves at once, without Enter.
                pane.keys("Down")
                pane.wait_for(lambda s: selected_row(pane) and "👎" in selected_row(pane), "the second row selected")
                pane.keys("Enter")
                self.assertEqual(pane.result(), ("👎\n", 0))
                self.assertEqual(pane.stty("after"), before)

    def test_an_escape_sequence_split_by_60_ms(self):
        pane = self.pane()
        pane.run("-pick", "thumbs")
        pane.bytes(b"\x1b")
        time.sleep(0.06)
        pane.bytes(b"[B")
        pane.wait_for(lambda s: "👎" in (selected_row(pane) or ""), "the second row selected")
        pane.keys("Enter")
        self.assertEqual(pane.result(), ("👎\n", 0))

    def test_page_down_goes_to_the_last_row_shown_first(self):
        pane = self.pane(height=12)  # 10 rows of the list
        screen = pane.run("-pick", "face")
        rows = screen.split("\n")[2:12]
        pane.keys("PageDown")
        pane.wait_for(lambda s: first("face")[9] in (selected_row(pane) or ""), "the last row selected")
        self.assertEqual(pane.screen().split("\n")[2:12], rows)
        pane.keys("PageDown")
        pane.wait_for(lambda s: first("face")[19] in (selected_row(pane) or ""), "a page further")
        pane.keys("PageUp")
        pane.wait_for(lambda s: first("face")[10] in (selected_row(pane) or ""), "the first row shown")
        pane.keys("Enter")
        self.assertEqual(pane.result(), (first("face")[10] + "\n", 0))

    def test_a_wide_query_keeps_its_end_in_view(self):
        pane = self.pane(width=20)
        pane.run("-pick")
        query = "漢字かなカナ한글中文日本"  # 24 columns
        pane.keys("-l", query)
        screen = pane.wait_for(lambda s: s.split("\n")[0].endswith("日本"), "the query's end")
        line = screen.split("\n")[0]
        self.assertTrue(line.startswith("> "), line)
        self.assertTrue(query.endswith(line[2:]), line)
        self.assertEqual(2 + 2 * len(line[2:]), 18)  # the last two columns: one too few, one for the cursor
        pane.keys("Escape")
        self.assertEqual(pane.result(), ("", 1))

    def test_a_pasted_kibibyte(self):
        pane = self.pane()
        pane.run("-pick")
        pane.tmux("set-buffer", "party " * 170)  # 1,020 bytes
        pane.tmux("paste-buffer")
        pane.wait_for(lambda s: s.startswith("> ") and "🎉" in s.split("\n")[2], "the results")
        pane.keys("Enter")
        self.assertEqual(pane.result(), ("🎉\n", 0))

    def test_toned_forms_by_what_they_are(self):
        # A pasted toned emoji, mixed tones too, and words that name a tone: shown and written so.
        for typed, pasted, emoji in (("", "👍🏽", "👍🏽"), ("", "🫱🏻‍🫲🏿", "🫱🏻‍🫲🏿"),
                                     ("thumbs up dark skin tone", "", "👍🏿")):
            with self.subTest(emoji=emoji):
                pane = self.pane(width=140)
                pane.run("-pick")
                if pasted:
                    pane.tmux("set-buffer", pasted)
                    pane.tmux("paste-buffer")
                else:
                    pane.keys("-l", typed)
                # tmux gives each person of a sequence columns of its own, so the row's text, from
                # column 7, hides the end of a longer one: the status line shows it whole.
                points = " ".join("U+%X" % ord(c) for c in emoji)
                screen = pane.wait_for(lambda s: s.split("\n")[1].endswith(points), "the toned emoji")
                self.assertTrue(screen.split("\n")[2].startswith(" " + emoji[:2]), screen)
                pane.keys("Enter")
                self.assertEqual(pane.result(), (emoji + "\n", 0))
                # Recent picks are kept in the exact form picked.
                self.assertEqual(pane.recent(), emoji + "\n")

    def test_rows_are_cut_and_redrawn_on_resize(self):
        pane = self.pane(width=30, height=12)
        screen = pane.run("-pick", "smile")
        expected = search("smile")
        for width in (30, 50):
            with self.subTest(width=width):
                if width != 30:
                    pane.tmux("resize-window", "-x", str(width))
                    screen = pane.wait_for(lambda s: len(s.split("\n")[2].rstrip()) > 30, "redrawn frame")
                lines = screen.rstrip("\n").split("\n")
                self.assertEqual(lines[0], "> smile")
                self.assertEqual(len(lines), 12, screen)
                for line, full in zip(lines[2:], expected):
                    # The text starts at column 7 whatever width the emoji has, and stops at the edge.
                    text = line[1:].split(" ", 1)[1].lstrip()
                    self.assertTrue(text and full.split(" ", 1)[1].startswith(text.rstrip()), (line, full))
                    self.assertLessEqual(len(text.rstrip()), width - 6, line)
        pane.keys("Escape")
        self.assertEqual(pane.result(), ("", 1))

    def test_copy_sends_what_enter_writes_to_the_clipboard(self):
        # Sequences of 4, 6 and 8 bytes: base64 with two, no and one padding characters; and marks.
        for query, keys, emoji in (("party", [], "🎉"), ("relaxed", [], "☺️"), ("cote_divoire", [], "🇨🇮"),
                                   ("party", ["Tab", "Tab"], "🎉🥳")):
            with self.subTest(emoji=emoji):
                pane = self.pane()
                pane.tmux("set", "-g", "set-clipboard", "on")
                pane.run("-pick", "-copy", query)
                for key in keys:
                    pane.keys(key)
                pane.keys("Enter")
                self.assertEqual(pane.result(), (emoji + "\n", 0))
                self.assertEqual(pane.tmux("show-buffer"), emoji)

    def test_without_a_terminal(self):
        p = subprocess.run([EMOJI, "-pick", "party"], stdin=subprocess.DEVNULL, capture_output=True,
                           start_new_session=True, timeout=WAIT)
        self.assertEqual((p.returncode, p.stdout, p.stderr), (2, b"", b"emoji: -pick needs a terminal\n"))

    def test_recent_picks_come_first(self):
        pane = self.pane(height=16)
        for query in ("party", "thumbs", "party"):
            pane.run("-pick", query)
            pane.keys("Enter")
            self.assertEqual(pane.result()[1], 0)
        self.assertEqual(pane.recent(), "🎉\n👍\n")
        screen = pane.run("-pick")
        lines = screen.split("\n")
        self.assertEqual([l.strip()[:1] for l in lines[3:5]], ["🎉", "👍"])
        self.assertEqual(lines[2].strip(), "Recently picked")
        self.assertEqual(lines[5].strip(), "Smileys & Emotion")
        self.assertTrue(lines[6].startswith(" 😀"), screen)
        pane.keys("Enter")
        self.assertEqual(pane.result(), ("🎉\n", 0))

    def test_frecency_after_a_scripted_series_of_picks(self):
        # Written with past times: 🎈 three times a month ago (150), 🐱 twice 10 days ago (140), 💜
        # once two months ago and once today (130), 🚀 today (100), 💛 once today (100, but older).
        pane = self.pane(height=16)
        pane.write(pane.state, "recent", picks(("🚀", 0), ("💜", 0.001), ("💛", 0.002), ("🐱", 10), ("🐱", 10),
                                               ("🎈", 20), ("🎈", 21), ("🎈", 22), ("💜", 60)))
        screen = pane.run("-pick")
        lines = screen.split("\n")
        self.assertEqual(lines[2].strip(), "Recently picked")
        self.assertEqual([l.split()[0] for l in lines[3:9]], ["🎈", "🐱", "💜", "🚀", "💛", "Smileys"], screen)
        pane.keys("Escape")
        self.assertEqual(pane.result(), ("", 1))
        # With a query, a pick made twice goes first among the results of its rank only: 🎈 before 🥳
        # ("partying", an inflection, costs as much as a keyword), not before 🎉; 💜 before the hearts
        # of its rank, from 💘 on, not before ♥️; 💛, picked once, keeps its place.
        for query, before, moved in (("party", "🥳", "🎈"), ("heart", "💘", "💜")):
            with self.subTest(query=query):
                listed = first(query)
                at = listed.index(before)
                expected = listed[:at] + [moved] + [e for e in listed[at:] if e != moved]
                self.assertGreater(listed.index(moved), at)
                screen = pane.run("-pick", query)
                shown = [line.split()[0] for line in screen.split("\n")[2:15]]
                pane.keys("Enter")
                self.assertEqual(pane.result(), (expected[0] + "\n", 0))
                self.assertEqual(shown, expected[:13], screen)

    def test_recents_off(self):
        pane = self.pane()
        state = picks(("🚀", 0), ("🚀", 0))
        pane.write(pane.state, "recent", state)
        pane.shell("export EMOJI_RECENTS=off")
        screen = pane.run("-pick")
        self.assertNotIn("Recently picked", screen)
        self.assertTrue(screen.split("\n")[3].startswith(" 😀"), screen)
        pane.keys("Enter")
        self.assertEqual(pane.result(), ("😀\n", 0))
        screen = pane.run("-pick", "rocket")
        pane.keys("Enter")
        self.assertEqual(pane.result(), ("🚀\n", 0))
        self.assertEqual(read(os.path.join(pane.state, "recent")), state)

    def test_the_tone_chooser(self):
        pane = self.pane(width=100, height=14)
        pane.run("-pick", "thumbs up")
        pane.keys("C-o")
        screen = pane.wait_for(lambda s: "Skin tone: Enter keeps it" in s, "the tone chooser")
        rows = [line.split()[0] for line in screen.split("\n")[3:9]]
        self.assertEqual(rows, ["👍", "👍🏻", "👍🏼", "👍🏽", "👍🏾", "👍🏿"], screen)
        self.assertIn("👍 ", selected_row(pane))
        # Typing does nothing there; Down to dark, Enter keeps it: back to the list, the row in it.
        pane.keys("-l", "xyz")
        for _ in range(5):
            pane.keys("Down")
        pane.wait_for(lambda s: "dark skin tone" in (selected_row(pane) or ""), "dark selected")
        pane.keys("Enter")
        screen = pane.wait_for(lambda s: "Skin tone" not in s, "the list again")
        self.assertTrue(screen.startswith("> thumbs up\n"), screen)
        self.assertTrue(screen.split("\n")[2].startswith(" 👍🏿"), screen)
        self.assertEqual(read(os.path.join(pane.state, "tones")), "👍🏿\n")
        pane.keys("Enter")
        self.assertEqual(pane.result(), ("👍🏿\n", 0))
        # Remembered: in the picker's tone, 👍 stays dark, and the other emoji take the tone; Esc
        # leaves the chooser, not the picker.
        screen = pane.run("-pick", "-tone=medium", "thumbs")
        lines = screen.split("\n")
        self.assertTrue(lines[2].startswith(" 👍🏿") and lines[3].startswith(" 👎🏽"), screen)
        pane.keys("Down", "C-o")
        pane.wait_for(lambda s: "Skin tone" in s and "medium skin tone" in (selected_row(pane) or ""), "the chooser")
        pane.keys("Escape")
        pane.wait_for(lambda s: "Skin tone" not in s, "the list again")
        pane.keys("Enter")
        self.assertEqual(pane.result(), ("👎🏽\n", 0))

    def test_favourites(self):
        pane = self.pane(width=100, height=20)
        # Written by hand: a comment, ❤ without U+FE0F, a toned form, a line of no emoji.
        hand = "# mine\n❤\n👍🏽  # thumbs\nparty popper\n"
        pane.write(pane.config(), "favourites", hand)
        pane.write(pane.state, "recent", picks(("🚀", 0), ("❤️", 0)))
        screen = pane.run("-pick")
        lines = screen.split("\n")
        self.assertEqual(lines[2].strip(), "Favourites")
        self.assertEqual([l.split()[0] for l in lines[3:5]], ["❤️", "👍🏽"], screen)
        # Recent picks after them, those pinned aside.
        self.assertEqual(lines[5].strip(), "Recently picked")
        self.assertEqual(lines[6].split()[0], "🚀")
        self.assertEqual(lines[7].strip(), "Smileys & Emotion")
        self.assertIn("pinned", lines[1])
        # Flow control is off, so Ctrl-S reaches the picker.
        tty = pane.tmux("display", "-p", "#{pane_tty}").strip()
        modes = subprocess.run(["stty", "-F", tty, "-a"], capture_output=True, text=True).stdout
        self.assertIn("-ixon", modes.split())
        # Ctrl-S on 😀 pins it, kept at the end of the file, every other line as it was; the row
        # stays selected.
        pane.keys("C-Down", "C-Down")
        pane.wait_for(lambda s: "😀" in (selected_row(pane) or ""), "😀 selected")
        pane.keys("C-s")
        screen = pane.wait_for(lambda s: s.split("\n")[5].startswith(" 😀"), "😀 pinned")
        self.assertIn("pinned", screen.split("\n")[1])
        self.assertIn("😀", selected_row(pane))
        self.assertEqual(read(os.path.join(pane.config(), "favourites")), hand + "😀\n")
        # Again on its favourites row: unpinned, the user's comment kept.
        pane.keys("Up", "Up", "Up", "C-s")
        pane.wait_for(lambda s: "👍🏽" not in s.split("\n")[4], "👍🏽 unpinned")
        self.assertEqual(read(os.path.join(pane.config(), "favourites")), "# mine\n❤\n# thumbs\nparty popper\n😀\n")
        pane.keys("Escape")
        self.assertEqual(pane.result(), ("", 1))
        # With a query, the results as they are; Ctrl-S pins the selected one.
        pane.run("-pick", "rocket")
        pane.keys("C-s")
        pane.wait_for(lambda s: "pinned" in s.split("\n")[1], "🚀 pinned")
        pane.keys("Enter")
        self.assertEqual(pane.result(), ("🚀\n", 0))
        self.assertTrue(read(os.path.join(pane.config(), "favourites")).endswith("😀\n🚀\n"))

    def test_state_file_under_two_pickers_and_damage(self):
        pane = self.pane()
        # Two pickers at once on one state folder: each pick is kept, whole.
        other = self.pane()
        other.tmux("set-environment", "-g", "XDG_STATE_HOME", pane.env["XDG_STATE_HOME"])
        other.keys("-l", "export XDG_STATE_HOME=%s" % shlex.quote(pane.env["XDG_STATE_HOME"]))
        other.keys("Enter")
        pane.run("-pick", "party")
        other.run("-pick", "rocket")
        pane.keys("Enter")
        self.assertEqual(pane.result(), ("🎉\n", 0))
        other.keys("Enter")
        self.assertEqual(other.result(), ("🚀\n", 0))
        self.assertEqual(pane.recent(), "🚀\n🎉\n")
        self.assertEqual(sorted(os.listdir(pane.state)), ["lock", "recent", "tone"])
        # Damaged, oversized, or in a folder that cannot be written: the pick is the same.
        for damage in ("corrupt", "oversized", "read-only"):
            with self.subTest(damage=damage):
                path = os.path.join(pane.state, "recent")
                if damage == "corrupt":
                    open(path, "wb").write(b"\xff\xfe\x00garbage\n\n" * 50 + "🎉\n".encode())
                elif damage == "oversized":
                    open(path, "wb").write(b"\n" * 70000)
                else:
                    open(path, "w").write("🎉\n")
                    os.chmod(pane.state, 0o500)
                    self.addCleanup(os.chmod, pane.state, 0o700)
                pane.run("-pick", "rocket")
                pane.keys("Enter")
                self.assertEqual(pane.result(), ("🚀\n", 0))
                if damage == "oversized":
                    self.assertEqual(pane.recent(), "🚀\n")
                elif damage == "corrupt" or os.geteuid() == 0:  # root writes a read-only folder
                    self.assertEqual(pane.recent(), "🚀\n🎉\n")
                else:
                    self.assertEqual(pane.recent(), "🎉\n")

    def test_group_keys(self):
        pane = self.pane()
        pane.run("-pick")
        pane.keys("C-Down")
        pane.wait_for(lambda s: "👋" in (selected_row(pane) or ""), "the next group's first emoji")
        self.assertIn(" People & Body", pane.screen())
        pane.keys("C-Down")
        pane.keys("C-Up")
        pane.keys("Down")
        pane.keys("Enter")
        self.assertEqual(pane.result(), ("🤚\n", 0))

    def test_in_the_users_language(self):
        pane = self.pane()
        screen = pane.run("-pick", "-lang=de", "herz")
        self.assertRegex(screen.split("\n")[2], "^ ❤️ +:heart: rotes Herz", screen)
        pane.keys("Enter")
        self.assertEqual(pane.result(), ("❤️\n", 0))

    def test_rows_and_status_line_name_a_result_as_search_does(self):
        # The first result's name on its row and on the status line is -search's first line's: in
        # English alone and in a language, in the picker's tone, a pasted emoji's tones and the
        # tone that the words name, with the language's own names of the tones.
        for options, words, name in (
                ([], ["thumbs", "up"], "thumbs up"),
                (["-tone=1"], ["thumbs", "up"], "thumbs up: light skin tone"),
                (["-tone=4"], ["waving", "hand"], "waving hand: medium-dark skin tone"),
                (["-lang=de"], ["herz"], "rotes Herz"),
                (["-lang=de", "-tone=3"], ["daumen", "hoch"], "Daumen hoch: mittlere Hautfarbe"),
                (["-lang=de"], ["🫱🏻‍🫲🏿"], "Handschlag: helle Hautfarbe, dunkle Hautfarbe"),
                (["-lang=ja", "-tone=5"], ["サムズアップ"], "サムズアップ: 濃い肌色"),
                (["-lang=fr", "-tone=2"], ["thumbs", "up", "medium", "skin", "tone"],
                 "pouce vers le haut: peau légèrement mate")):
            with self.subTest(options=options, words=words):
                line = subprocess.run([EMOJI, *options, "-search", *words], capture_output=True,
                                      text=True).stdout.split("\n")[0]
                self.assertTrue(line.endswith(" " + name), line)
                pane = self.pane(width=200)
                lines = pane.run("-pick", *options, *words).split("\n")
                self.assertTrue(lines[2].rstrip().endswith(" " + name), lines)
                self.assertIn(" %s " % name, lines[1])
                pane.keys("Escape")
                self.assertEqual(pane.result(), ("", 1))

    def test_marks(self):
        pane = self.pane()
        pane.run("-pick", "party")
        pane.keys("Tab")
        pane.keys("Tab")
        screen = pane.wait_for(lambda s: "2 marked" in s, "the marks")
        lines = screen.split("\n")
        self.assertTrue(lines[2].startswith("*🎉") and lines[3].startswith("*🥳"), screen)
        pane.keys("Enter")
        self.assertEqual(pane.result(), ("🎉🥳\n", 0))

    def test_mouse(self):
        pane = self.pane()
        pane.run("-pick", "thumbs")
        self.assertEqual(mouse_modes(pane), "11")
        # A click on the second row (screen row 4) selects it, a click on it picks it; a notch of the
        # wheel moves three rows.
        pane.bytes(b"\x1b[<0;10;4M\x1b[<0;10;4m")
        pane.wait_for(lambda s: "👎" in (selected_row(pane) or ""), "the clicked row selected")
        pane.bytes(b"\x1b[<65;10;4M")
        pane.wait_for(lambda s: first("thumbs")[4] in (selected_row(pane) or ""), "three rows down")
        pane.bytes(b"\x1b[<64;10;4M")
        pane.wait_for(lambda s: "👎" in (selected_row(pane) or ""), "three rows up")
        pane.bytes(b"\x1b[<0;10;4M")
        self.assertEqual(pane.result(), ("👎\n", 0))
        # Reporting is off again.
        self.assertEqual(mouse_modes(pane), "00")
        # A click on a group's header selects the group's first emoji.
        pane = self.pane()
        pane.run("-pick")
        pane.keys("Down", "Down")
        pane.wait_for(lambda s: "😄" in (selected_row(pane) or ""), "the third emoji")
        pane.bytes(b"\x1b[<0;10;3M")
        pane.wait_for(lambda s: "😀" in (selected_row(pane) or ""), "the group's first emoji")
        self.assertIn("Smileys & Emotion › grinning face", pane.lines()[1])
        pane.keys("Escape")
        self.assertEqual(pane.result(), ("", 1))

    def test_status_line_and_tone(self):
        pane = self.pane(width=120)
        pane.run("-pick", "+1")
        status = pane.lines()[1]
        self.assertRegex(status, "^[0-9]+/1923 ")
        self.assertIn("People & Body › thumbs up :+1: :thumbsup:  U+1F44D", status)
        self.assertIn("^T tone", status)
        pane.keys("C-t")
        pane.keys("C-t")
        status = pane.wait_for(lambda s: "tone medium-light" in s, "the tone").split("\n")[1]
        self.assertIn("thumbs up: medium-light skin tone", status)
        self.assertIn("U+1F44D U+1F3FC", status)
        self.assertTrue(pane.lines()[2].startswith(" 👍🏼"), pane.screen())
        pane.keys("Enter")
        self.assertEqual(pane.result(), ("👍🏼\n", 0))
        self.assertEqual(pane.recent(), "👍🏼\n")
        self.assertEqual(read(os.path.join(pane.state, "tone")), "2\n")
        # The saved tone holds the next time, recent picks included.
        screen = pane.run("-pick")
        self.assertIn("tone medium-light", screen)
        self.assertTrue(screen.split("\n")[3].startswith(" 👍🏼"), screen)
        # Alt-T goes back a tone; a recent pick stays in the form it was picked in.
        pane.keys("M-t")
        screen = pane.wait_for(lambda s: "tone light" in s, "the tone before")
        self.assertTrue(screen.split("\n")[3].startswith(" 👍🏼"), screen)
        pane.keys("Escape")
        self.assertEqual(pane.result(), ("", 1))
        # -tone= holds over the saved tone, and is saved at the pick in turn.
        for option, emoji, saved in (("-tone=0", "👍", "0\n"), ("-tone=dark", "👍🏿", "5\n")):
            pane.run("-pick", option, "+1")
            pane.keys("Enter")
            self.assertEqual(pane.result(), (emoji + "\n", 0))
            self.assertEqual(read(os.path.join(pane.state, "tone")), saved)

    def test_inline_drawing_is_erased(self):
        pane = self.pane(height=20)
        pane.shell("printf 'line %s\\n' 1 2 3")
        before = pane.screen()
        pane.start("-pick", "-inline", "party")
        screen = pane.wait_for(lambda s: "> party" in s, "the inline picker")
        lines = screen.split("\n")
        at = lines.index("> party")
        # Below the command line, in 8 rows (40% of 20), the lines above it as they were.
        self.assertEqual(lines[:4], before.split("\n")[:4])
        self.assertTrue(lines[at + 2].startswith(" 🎉"), screen)
        self.assertEqual(lines[at + 8:], [""] * len(lines[at + 8:]))
        # A taller window gives the picker no more rows than it made, so nothing scrolls.
        pane.tmux("resize-window", "-y", "30")
        time.sleep(0.2)
        self.assertEqual(pane.lines()[:4], before.split("\n")[:4])
        pane.keys("Enter")
        self.assertEqual(pane.result(), ("🎉\n", 0))
        screen = pane.wait_for(lambda s: "/1923" not in s and s.rstrip().endswith("$"), "the erased picker")
        self.assertNotIn("party popper", screen)
        self.assertEqual(screen.split("\n")[:4], before.split("\n")[:4])

    def test_the_readmes_bash_binding_keeps_the_users_variables(self):
        readme = read(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "README.md")).split("\n")
        start = readme.index("# bash, in ~/.bashrc") + 1
        binding = os.path.join(self.pane_folder(), "binding.bash")
        with open(binding, "w") as f:
            f.write("\n".join(readme[start:start + 2]) + "\n")
        pane = self.pane(height=20)
        pane.shell("PATH=%s:$PATH; . %s; e=mine" % (shlex.quote(os.path.dirname(EMOJI)), shlex.quote(binding)))
        pane.keys("-l", "echo at")
        pane.keys("Left", "Left", "M-e")
        pane.wait_for(lambda s: "/1923" in s, "the inline picker")
        pane.keys("-l", "party")
        pane.wait_for(lambda s: "> party" in s, "the query")
        pane.keys("Enter")
        pane.wait_for(lambda s: "/1923" not in s and "echo 🎉at" in s, "the pick in the line")
        out = os.path.join(pane.folder, "line")
        pane.keys("End")
        pane.keys("-l", " >%s; echo \"$e\" >>%s" % (out, out))
        pane.keys("Enter")
        pane.wait_for(lambda s: os.path.exists(out) and read(out).count("\n") == 2, "the line run")
        self.assertEqual(read(out), "🎉at\nmine\n")

    def test_inline_inside_vim_leaves_its_screen(self):
        pane = self.pane(height=20)
        text = os.path.join(pane.folder, "text")
        open(text, "w").write("first line\nsecond line\n")
        pane.shell("echo the shell was here")
        pane.keys("-l", "vim -u NONE -i NONE -N %s" % text)
        pane.keys("Enter")
        pane.wait_for(lambda s: s.startswith("first line"), "vim")
        pane.keys("-l", ":r !%s -pick -inline rocket" % EMOJI)
        pane.keys("Enter")
        pane.wait_for(lambda s: "/1923" in s, "the picker")
        pane.keys("Enter")
        screen = pane.wait_for(lambda s: "/1923" not in s and "🚀" in s, "vim with the emoji")
        self.assertEqual(screen.split("\n")[:3], ["first line", "🚀", "second line"])
        pane.keys("-l", ":wq")
        pane.keys("Enter")
        screen = pane.wait_for(lambda s: "first line" not in s, "the shell")
        self.assertIn("the shell was here", screen)
        self.assertEqual(read(text), "first line\n🚀\nsecond line\n")

    def test_word_keys_as_readline_has_them(self):
        pane = self.pane()
        pane.run("-pick")
        # Keys, then the query they leave (the screen holds no trailing space: the next text shows it).
        for keys, expected in (([["-l", "thumbs up_eyes"]], "> thumbs up_eyes"),
                               ([["M-BSpace"]], "> thumbs up_"),  # to the start of a word
                               ([["C-w"]], "> thumbs"),  # to white space
                               ([["-l", "down"]], "> thumbs down"),
                               ([["M-b", "M-b", "M-d"]], ">  down"),  # back two words, delete one
                               ([["M-f"], ["-l", " thumbs"]], ">  down thumbs"),
                               ([["M-x", "M-Enter"], ["-l", "\x1bé"]], ">  down thumbs")):  # other Alt keys do nothing
            with self.subTest(keys=keys):
                for k in keys:
                    pane.keys(*k)
                pane.wait_for(lambda s: s.split("\n")[0] == expected, repr(expected))
        self.assertIn("/1923", pane.screen())
        pane.keys("Enter")
        self.assertEqual(pane.result(), (first("down", "thumbs")[0] + "\n", 0))

    def test_marks_are_written_whatever_the_query_finds(self):
        pane = self.pane()
        pane.run("-pick")
        for keys in (["-l", "party"], ["Tab", "Tab", "C-u"], ["-l", "beer"], ["Tab", "C-u"], ["-l", "xqzj"]):
            pane.keys(*keys)
            time.sleep(0.05)
        pane.wait_for(lambda s: s.split("\n")[1].startswith("0/1923  3 marked"), "the marks and no result")
        pane.keys("Enter")
        self.assertEqual(pane.result(), ("".join(first("party")[:2]) + first("beer")[0] + "\n", 0))

    def test_a_paste_edits_the_query_and_only_a_typed_enter_picks(self):
        pane = self.pane()
        pane.run("-pick")
        # Pasted lines, bracketed as the picker asks (tmux sends the brackets only then), line feeds
        # kept.
        pane.tmux("set-buffer", "party\n")
        pane.tmux("paste-buffer", "-p", "-r")
        pane.tmux("set-buffer", "popper\r\n")
        pane.tmux("paste-buffer", "-p", "-r")
        pane.wait_for(lambda s: s.startswith("> party popper\n1/1923"), "the pasted words")
        pane.keys("Enter")
        self.assertEqual(pane.result(), ("🎉\n", 0))

    def test_every_toned_form_search_lists(self):
        for words in (["thumbs", "up", "skin", "tone"], ["wave", "tone"]):
            with self.subTest(words=words):
                pane = self.pane(height=30)
                screen = pane.run("-pick", *words)
                listed = search(*words)
                self.assertTrue(screen.split("\n")[1].startswith("%d/1923 " % len(listed)), screen)
                # Each row as -search lists it: the toned form, its keys and its toned name.
                rows = screen.split("\n")[2:2 + min(len(listed), 28)]
                self.assertEqual([r.split(None, 1) for r in rows], [l.split(" ", 1) for l in listed[:len(rows)]])
                for _ in range(4):
                    pane.keys("Down")
                pane.keys("Enter")
                self.assertEqual(pane.result(), (listed[4].split()[0] + "\n", 0))

    def test_the_parts_that_matched_are_highlighted(self):
        pane = self.pane()
        pane.run("-pick", "party")
        styled = pane.tmux("capture-pane", "-p", "-e").split("\n")
        plain = pane.lines()
        # 🎉 by its name, 🥳 by an inflection of the word, whole; 🎈 by a keyword the row does not show.
        rows = {line.split()[0]: styled[i] for i, line in enumerate(plain[2:], 2) if line.strip()}
        self.assertRegex(rows["🎉"], "\x1b\\[1;4mparty(\x1b\\[[0-9;]*m)+ popper")
        self.assertRegex(rows["🥳"], "\x1b\\[1;4mpartying(\x1b\\[[0-9;]*m)+ face")
        self.assertNotIn("\x1b[1;4m", rows["🎈"])
        pane.keys("Escape")
        self.assertEqual(pane.result(), ("", 1))

    def test_wide_sequences_keep_their_rows_readable(self):
        # tmux draws a toned pair in six columns: the text starts after it. (A family is one cell
        # of two columns in tmux, which keeps no more than three of its persons.)
        pane = self.pane(width=100)
        for words, text in WIDE_ROWS[1:]:
            with self.subTest(words=words):
                screen = pane.run("-pick", *words)
                row = screen.split("\n")[2]
                self.assertEqual(row.split(None, 1), [search(*words)[0].split()[0], text], screen)
                pane.keys("Escape")
                self.assertEqual(pane.result(), ("", 1))

    def test_inline_resize_draws_as_a_fresh_picker_would(self):
        def frame(pane):
            """The picker's rows, from its prompt down, and the rows above them."""
            lines = pane.screen().rstrip("\n").split("\n")
            at = lines.index("> heart")
            return lines[:at], lines[at:]

        def fresh(width, height):
            other = self.pane(width=width, height=height)
            other.start("-pick", "-inline", "heart")
            other.wait_for(lambda s: "> heart" in s and "/1923" in s, "the fresh picker")
            drawn = frame(other)[1]
            other.keys("Escape")
            return drawn

        pane = self.pane(width=120, height=40)
        pane.shell("for i in $(seq 30); do echo line $i; done")
        pane.start("-pick", "-inline", "heart")
        pane.wait_for(lambda s: "> heart" in s and "/1923" in s, "the inline picker")
        # Narrower (tmux rewraps the lines above), wider, lower (lines go up into the history), taller.
        for width, height in ((60, 40), (120, 40), (120, 25), (120, 32)):
            with self.subTest(size=(width, height)):
                pane.tmux("resize-window", "-x", str(width), "-y", str(height))
                expected = fresh(width, height)
                screen = pane.wait_for(lambda s: frame(pane)[1] == expected, "the frame of a fresh picker")
                # No second prompt or status line, no row left of the frame before: above it the
                # shell's lines and the row the picker started on.
                above = frame(pane)[0]
                self.assertEqual((screen.count("> heart"), screen.count("/1923")), (1, 1), screen)
                self.assertEqual(above[-1], "", above)
                self.assertFalse([line for line in above if line.startswith("> ") or ":heart" in line], above)
        pane.keys("Escape")
        self.assertEqual(pane.result(), ("", 1))
        screen = pane.wait_for(lambda s: "/1923" not in s, "the erased picker")
        self.assertTrue(screen.rstrip("\n").split("\n")[-1].startswith("$"), screen)
        self.assertNotIn(":heart", screen)
        self.assertIn("line 30\n", screen)


class Xterm(unittest.TestCase):
    """The same rows in xterm, on an X server of the test's own (Xvfb), read back through xterm's
    print-screen (CSI i), which writes the screen's text to a file."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp",
                                        "-screen", "0", "1024x768x24"], pass_fds=[write_end],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        self.addCleanup(self.server.wait)
        self.addCleanup(self.server.terminate)
        with os.fdopen(read_end) as f:
            self.display = ":" + f.readline().strip()

    def screen(self, *args):
        """The picker's screen in an xterm of 100 by 8: the text of each cell, a wide character
        once."""
        folder = self.folder.name
        tty, printed = os.path.join(folder, "tty"), os.path.join(folder, "printed")
        for path in (tty, printed):
            if os.path.exists(path):
                os.remove(path)
        env = private_home(dict(os.environ, LC_ALL="C.UTF-8", DISPLAY=self.display), folder)
        command = "tty >%s.new && mv %s.new %s && exec %s" % (tty, tty, tty, " ".join(map(shlex.quote, [EMOJI, *args])))
        terminal = subprocess.Popen(["xterm", "-geometry", "100x8", "-u8", "-xrm", "XTerm*printAttributes: 0",
                                     "-xrm", "XTerm*printerAutoClose: true",
                                     "-xrm", "XTerm*printerCommand: cat >>" + shlex.quote(printed),
                                     "-e", "sh", "-c", command], env=env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + WAIT
            while time.monotonic() < deadline:
                if os.path.exists(tty):
                    with open(read(tty).strip(), "w") as device:
                        device.write("\x1b[i")  # what a program would write to print the screen
                    time.sleep(0.1)
                    text = read(printed) if os.path.exists(printed) else ""
                    # The last screen printed, once it holds the picker's frame.
                    lines = text.replace("\uffff", "").split("\n")[-9:-1]
                    if any("/1923" in line for line in lines):
                        return lines
                time.sleep(0.05)
            raise AssertionError("no picker in xterm")
        finally:
            terminal.terminate()
            terminal.wait()

    def test_wide_sequences_keep_their_rows_readable(self):
        # xterm draws each code point apart, a family in eight columns: the text starts after it.
        for words, text in WIDE_ROWS:
            with self.subTest(words=words):
                row = self.screen("-pick", *words)[2]
                emoji = search(*words)[0].split()[0]
                # The print leaves out what joins the persons, which take their cells.
                self.assertEqual(row.rstrip().split(None, 1), [emoji.replace("\u200d", ""), text])


if __name__ == "__main__":
    EMOJI = os.path.abspath(sys.argv.pop(1))
    unittest.main()
