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
import unittest

from rows import names

EMOJI = BASH = ZSH_DIR = FISH = None
HERE = os.path.dirname(os.path.abspath(__file__))
BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"


def starting(prefix, extra=()):
    return {n for n in [*names(), *extra] if n.startswith(prefix)}


# (line typed before Tab, the words the completion must offer for its last word)
CASES = [
    ("emoji smi", starting("smi")),
    ("emoji :smi", {":" + n for n in starting("smi")}),
    ("emoji :", {":" + n for n in names()}),
    ("emoji -a smirk_", {"smirk_cat"}),
    ("emoji -", starting("-", ["-a", "-completion-list", "-emojize", "-demojize"])),
    ("emoji zzq", set()),
    ("emoji :zzq", set()),
]


def environment():
    return dict(os.environ, PATH=os.path.dirname(EMOJI) + os.pathsep + os.environ["PATH"])


def shell(command, **kw):
    p = subprocess.run(command, capture_output=True, text=True, env=environment(), timeout=120, **kw)
    if p.returncode != 0 or p.stderr:
        raise AssertionError("%s: status %d: %s" % (command[0], p.returncode, p.stderr))
    return p.stdout


class Completion(unittest.TestCase):
    def test_tool_is_the_one_completed(self):
        self.assertEqual(shell(["sh", "-c", "command -v emoji"]).strip(), EMOJI)

    def bash(self, line, with_bash_completion, words=None, **kw):
        # bash's own split: ':' is a word of its own (COMP_WORDBREAKS), and readline replaces only
        # what follows the last break, so that part of the typed word stays in front of each reply.
        words = words or re.findall(r"[^\s:]+|:", line) + ([""] if line.endswith(" ") else [])
        script = "\n".join([
            "source %s" % BASH_COMPLETION if with_bash_completion else "",
            "source %s" % shlex.quote(BASH),
            "COMP_LINE=%s; COMP_POINT=%d" % (shlex.quote(line), len(line)),
            "COMP_WORDS=(%s); COMP_CWORD=%d" % (" ".join(shlex.quote(w) for w in words), len(words) - 1),
            "_emoji; printf '%s\\n' \"${COMPREPLY[@]}\"",
        ])
        kept = re.sub(r"[^:\s]*$", "", line.split(" ")[-1])
        return {kept + r for r in shell(["bash", "--norc", "--noprofile", "-c", script], **kw).splitlines() if r}

    def test_bash(self):
        for with_bash_completion in (False, True):
            for line, expected in CASES:
                with self.subTest(line=line, bash_completion=with_bash_completion):
                    self.assertEqual(self.bash(line, with_bash_completion), expected)

    def test_bash_leaves_redirections_to_bash_completion(self):
        import tempfile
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
                # zsh keeps a typed colon in front of the matches (compset -P), so they are bare names.
                self.assertEqual({(":" if line.split(" ")[-1].startswith(":") else "") + m for m in matches},
                                 expected)
        self.assertIn("buffer:emoji :smiling_imp \n", blocks[-1])

    def test_fish(self):
        source = "source %s" % shlex.quote(FISH)
        for line, expected in CASES:
            with self.subTest(line=line):
                out = shell(["fish", "--no-config", "-c", "%s; complete -C %s" % (source, shlex.quote(line))])
                self.assertEqual({l.split("\t")[0] for l in out.splitlines()}, expected)


if __name__ == "__main__":
    EMOJI, BASH, ZSH_DIR, FISH = map(os.path.abspath, sys.argv[1:5])
    unittest.main(argv=sys.argv[:1], verbosity=1)
