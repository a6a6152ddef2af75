#!/usr/bin/env python3
"""Completion in the real shells, against the built executable.

Usage: completion_test.py EMOJI BASH_SCRIPT ZSH_DIR FISH_SCRIPT   (the executable and the three
completions, from the source tree or from an installed layout)
bash: COMP_* set by hand, the completion function called, COMPREPLY read (with bash-completion
loaded and without). zsh: typed with a Tab under zpty (completion/zsh-complete.zsh). fish:
complete -C.
"""
import os
import re
import shlex
import subprocess
import sys
import tempfile
import time
import unittest

from home import private_home
from rows import names

EMOJI = BASH = ZSH_DIR = FISH = None
HOME = tempfile.TemporaryDirectory()
HERE = os.path.dirname(os.path.abspath(__file__))
BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"
# How long a terminal may take to show what was typed, on a machine as loaded as CI's may be.
SCREEN_TIMEOUT = 60


def starting(prefix, extra=()):
    return {n for n in [*names(), *extra] if n.startswith(prefix)}


def set_names(name):
    """The names of a shortcode set's committed table."""
    out = set()
    for line in open(os.path.join(HERE, "..", "codemap", "sets", name + ".txt"), encoding="utf-8"):
        if not line.startswith("#"):
            out.update(line.rstrip("\n").split("\t")[2].split())
    return out


SETS = ["classic", "github", "slack", "discord", "cldr", "emojibase"]
OPTIONS = ["-a", "-completion-list", "-emojize", "-demojize", "-search", "-pick", "-copy", "-inline",
           "-aliases", "-tone=", "-lang=", "-codes="]


# (line typed before Tab, the words the completion must offer for its last word)
CASES = [
    ("emoji smi", starting("smi")),
    # A key typed from its colon is completed with its closing colon.
    ("emoji :smi", {":%s:" % n for n in starting("smi")}),
    ("emoji :", {":%s:" % n for n in names()}),
    ("emoji -a smirk_", {"smirk_cat"}),
    ("emoji -", starting("-", OPTIONS + ["-version", "--version"])),
    ("emoji smile -", starting("-", OPTIONS)),
    # -tone= and its values, words of its own.
    ("emoji -tone=", {"-tone=" + v for v in "0 1 2 3 4 5 none light medium-light medium medium-dark dark".split()}),
    ("emoji smile -tone=medium", {"-tone=medium", "-tone=medium-light", "-tone=medium-dark"}),
    ("emoji -tone=x", set()),
    # -lang= and the installed languages.
    ("emoji -lang=d", {"-lang=da", "-lang=de", "-lang=de_CH", "-lang=dsb"}),
    ("emoji -search herz -lang=zh", {"-lang=zh", "-lang=zh_Hant", "-lang=zh_Hant_HK"}),
    ("emoji -lang=e", {"-lang=el", "-lang=en", "-lang=es", "-lang=es_419", "-lang=es_MX", "-lang=es_US",
                       "-lang=et", "-lang=eu"}),
    # -codes= and the installed sets, an element of the list at a time; then the names of the sets
    # that the last -codes= chooses.
    ("emoji -codes=", {"-codes=" + s for s in SETS}),
    ("emoji -codes=github,s", {"-codes=github,slack"}),
    ("emoji -codes=github,slack,c", {"-codes=github,slack,classic", "-codes=github,slack,cldr"}),
    ("emoji -codes=discord thumbsup_tone", {n for n in set_names("discord") if n.startswith("thumbsup_tone")}),
    ("emoji -codes=slack -codes=github pleading_f", {"pleading_face"}),
    ("emoji -codes=slack flag-u", {n for n in set_names("slack") if n.startswith("flag-u")}),
    ("emoji zzq", set()),
    ("emoji :zzq", set()),
]


def environment(**extra):
    return private_home(dict(os.environ, PATH=os.path.dirname(EMOJI) + os.pathsep + os.environ["PATH"], **extra),
                        HOME.name)


def shell(command, extra=None, **kw):
    p = subprocess.run(command, capture_output=True, text=True, env=environment(**(extra or {})), timeout=120,
                       **kw)
    if p.returncode != 0 or p.stderr:
        raise AssertionError("%s: status %d: %s" % (command[0], p.returncode, p.stderr))
    return p.stdout


class Completion(unittest.TestCase):
    def test_tool_is_the_one_completed(self):
        self.assertEqual(shell(["sh", "-c", "command -v emoji"]).strip(), EMOJI)

    def bash(self, line, with_bash_completion, words=None, extra=None, **kw):
        # bash's own split: ':' and '=' are words of their own (COMP_WORDBREAKS), and readline
        # replaces only what follows the last break, so that part of the typed word stays in front
        # of each reply.
        words = words or re.findall(r"[^\s:=]+|[:=]", line) + ([""] if line.endswith(" ") else [])
        script = "\n".join([
            "source %s" % BASH_COMPLETION if with_bash_completion else "",
            "source %s" % shlex.quote(BASH),
            "COMP_LINE=%s; COMP_POINT=%d" % (shlex.quote(line), len(line)),
            "COMP_WORDS=(%s); COMP_CWORD=%d" % (" ".join(shlex.quote(w) for w in words), len(words) - 1),
            "_emoji; printf '%s\\n' \"${COMPREPLY[@]}\"",
        ])
        kept = re.sub(r"[^:=\s]*$", "", line.split(" ")[-1])
        return {kept + r for r in shell(["bash", "--norc", "--noprofile", "-c", script], extra, **kw).splitlines()
                if r}

    def test_bash(self):
        for with_bash_completion in (False, True):
            for line, expected in CASES:
                with self.subTest(line=line, bash_completion=with_bash_completion):
                    self.assertEqual(self.bash(line, with_bash_completion), expected)

    def test_emoji_codes_chooses_the_names(self):
        # The variable, unless a -codes= on the line says otherwise; the user's aliases first.
        os.makedirs(os.path.join(HOME.name, "home", ".config", "emoji"), exist_ok=True)
        aliases = os.path.join(HOME.name, "home", ".config", "emoji", "aliases")
        with open(aliases, "w") as f:
            f.write("pleading_mine :pleading_face:\n")
        try:
            extra = {"EMOJI_CODES": "github"}
            expected = {"pleading_face", "pleading_mine"}
            self.assertEqual(self.bash("emoji pleading", False, extra=extra), expected)
            self.assertEqual(self.bash("emoji -codes=classic pleading", False, extra=extra), {"pleading_mine"})
            out = shell(["fish", "--no-config", "-c", "source %s; complete -C 'emoji pleading'" % shlex.quote(FISH)],
                        extra)
            self.assertEqual({l.split("\t")[0] for l in out.splitlines()}, expected)
        finally:
            os.remove(aliases)

    def test_bash_leaves_redirections_to_bash_completion(self):
        with tempfile.TemporaryDirectory() as folder:
            open(os.path.join(folder, "notes.txt"), "w").close()
            got = self.bash("emoji smile >no", True, words=["emoji", "smile", ">", "no"], cwd=folder)
        self.assertEqual(got, {"notes.txt"})

    def test_bash_completion_is_what_debian_ships(self):
        script = "source %s; declare -F _init_completion" % BASH_COMPLETION
        self.assertEqual(shell(["bash", "--norc", "-c", script]).strip(), "_init_completion")

    def test_zsh(self):
        lines = [line for line, _ in CASES] + ["emoji :smiling_i"]
        out = shell(["zsh", "-f", os.path.join(HERE, "completion", "zsh-complete.zsh"), ZSH_DIR, *lines])
        blocks = out.split("--\n")[:-1]
        self.assertEqual(len(blocks), len(lines))
        for (line, expected), block in zip(CASES, blocks):
            with self.subTest(line=line):
                matches = [l for l in block.splitlines() if not l.startswith("buffer:")]
                # zsh keeps a typed colon in front of the matches (compset -P) and the closing one
                # after them (a suffix), so they are bare names.
                colon = ":" if line.split(" ")[-1].startswith(":") else ""
                # Likewise a typed -tone= stays in front of its values, and a list's elements
                # before the last.
                last = line.split(" ")[-1]
                tone = re.sub(r"[^=,]*$", "", last) if last.startswith(("-tone=", "-lang=", "-codes=")) else ""
                self.assertEqual({tone + colon + m + colon for m in matches}, expected)
        self.assertIn("buffer:emoji :smiling_imp: \n", blocks[-1])

    def test_fish(self):
        source = "source %s" % shlex.quote(FISH)
        for line, expected in CASES:
            with self.subTest(line=line):
                out = shell(["fish", "--no-config", "-c", "%s; complete -C %s" % (source, shlex.quote(line))])
                self.assertEqual({l.split("\t")[0] for l in out.splitlines()}, expected)
        # Each name's description is its emoji, so the menu shows them side by side.
        out = shell(["fish", "--no-config", "-c", "%s; complete -C 'emoji smile'" % source])
        self.assertIn("smile\t\U0001F604", out.splitlines())

    def tmux(self, command, setup, steps):
        """Runs command in a tmux pane; once its prompt shows, types each setup line and waits for
        it to have run, then each step's keys, waiting for the screen to show what the step says
        before the next. Returns the screen's lines once the last step's wait holds. Nothing is typed
        before the shell has drawn what came before it, however loaded the machine: zsh leaves out
        a completion's listing when keys are already waiting."""
        Completion.panes = getattr(Completion, "panes", 0) + 1
        session = "emoji-completion-%d-%d" % (os.getpid(), Completion.panes)
        tmux = ["tmux", "-L", session]

        def wait(until, what):
            deadline = time.monotonic() + SCREEN_TIMEOUT
            while True:
                screen = subprocess.run(tmux + ["capture-pane", "-p", "-t", session], check=True,
                                        capture_output=True, text=True).stdout.splitlines()
                if until(screen):
                    return screen
                if time.monotonic() > deadline:
                    raise AssertionError("%s: no %s after %d s: %s" % (command, what, SCREEN_TIMEOUT, screen))
                time.sleep(0.1)

        # The screen shows emoji only in a UTF-8 locale, whatever the caller's is.
        subprocess.run(tmux + ["-f", "/dev/null", "new-session", "-d", "-s", session, "-x", "100", "-y", "20", command],
                       check=True, env=environment(LC_ALL="C.UTF-8"))
        try:
            screen = wait(lambda screen: any(l.strip() for l in screen), "prompt")
            for i, line in enumerate(setup):
                # The quotes keep the typed line from showing what the command prints.
                done = "set''up-%d" % i
                subprocess.run(tmux + ["send-keys", "-t", session, "%s; echo %s" % (line, done), "Enter"], check=True)
                screen = wait(lambda screen: done.replace("''", "") in (l.strip() for l in screen), "setup")
            for keys, until in steps:
                subprocess.run(tmux + ["send-keys", "-t", session, *keys], check=True)
                screen = wait(until, "screen after %s" % keys)
        finally:
            subprocess.run(tmux + ["kill-server"], capture_output=True)
        return screen

    def test_a_key_typed_in_a_terminal_is_closed(self):
        # What readline, zle and fish's reader make of the replies: the key, its colon, then the
        # space that ends a completed word (fish adds none after a colon, as for any completion).
        shells = {
            "bash --norc --noprofile": ["source %s" % shlex.quote(BASH)],
            "bash --norc --noprofile -i": ["source %s; source %s" % (BASH_COMPLETION, shlex.quote(BASH))],
            "zsh -f": ["fpath=(%s $fpath); autoload -Uz compinit; compinit -u -D" % shlex.quote(ZSH_DIR)],
            "fish --no-config": ["source %s" % shlex.quote(FISH)],
        }
        completed = lambda screen: any("emoji :tad" in l and not l.endswith("emoji :tad") for l in screen)
        for command, setup in shells.items():
            with self.subTest(shell=command):
                screen = self.tmux(command, setup, [(["emoji :tad", "Tab"], completed),
                                                    (["X"], lambda screen: any(l.endswith("X") for l in screen))])
                typed = [l for l in screen if "emoji :tad" in l]
                self.assertTrue(typed, screen)
                self.assertTrue(typed[-1].endswith(":tada:X" if "fish" in command else ":tada: X"), screen)

    def test_zsh_menu_shows_each_emoji(self):
        setup = ["fpath=(%s $fpath); autoload -Uz compinit; compinit -u -D" % shlex.quote(ZSH_DIR)]
        listed = lambda screen: any(" -- " in l for l in screen)
        screen = self.tmux("zsh -f", setup, [(["emoji smiley", "Tab"], listed), (["Tab"], listed)])
        self.assertIn("smiley -- \U0001F603", [l.strip() for l in screen])


if __name__ == "__main__":
    EMOJI, BASH, ZSH_DIR, FISH = map(os.path.abspath, sys.argv[1:5])
    unittest.main(argv=sys.argv[:1], verbosity=1)
