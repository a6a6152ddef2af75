#!/usr/bin/env python3
"""Runs the built executable with chosen argument vectors and checks its bytes, status and silence.

Usage: blackbox.py EMOJI [EMULATOR ARGS...]   (an emulator such as qemu-arm runs cross builds)
"""
import os
import resource
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from rows import names

EMOJI = None
EMULATOR = []


def command(argv):
    """The command line and executable that start the tool with exactly argv."""
    if EMULATOR:
        return EMULATOR + ["-0", argv[0], EMOJI] + argv[1:], None
    return argv, EMOJI


def run(argv, **kw):
    """Starts the tool with exactly argv (element 0 included) and gives (status, stdout, stderr)."""
    line, executable = command(argv)
    if "input" not in kw:
        kw.setdefault("stdin", subprocess.DEVNULL)
    p = subprocess.run(line, executable=executable, stdout=kw.pop("stdout", subprocess.PIPE),
                       stderr=subprocess.PIPE, **kw)
    return p.returncode, p.stdout, p.stderr


SMILE = "\U0001F604\n".encode()
THUMBS = "\U0001F44D\n".encode()
KISSING_SMILING = "\U0001F619\n".encode()


class Lookups(unittest.TestCase):
    def test_cases(self):
        words = " ".join(names()).encode() + b" "
        usage = None
        cases = [
            (["emoji"], 0, "usage"),
            (["emoji", "-help"], 0, "usage"),
            (["emoji", "--help", "smile"], 0, "usage"),
            (["emoji", "say-help"], 0, "usage"),
            (["emoji", "-h"], 1, b""),
            (["emoji", "-HELP"], 1, b""),
            (["emoji", "smile", "-help"], 1, b""),
            (["emoji", "smile"], 0, SMILE),
            (["emoji", ":smile:"], 0, SMILE),
            (["emoji", ":smile"], 1, b""),
            (["emoji", "smile:"], 1, b""),
            (["emoji", "-a", ":smile"], 0, SMILE),
            (["emoji", "Smile"], 1, b""),
            (["emoji", "octocat"], 0, b"\n"),
            (["emoji", "one"], 0, "1\uFE0F\u20E3\n".encode()),
            (["emoji", "kosovo"], 0, "\U0001F1FD\U0001F1F0\n".encode()),
            (["emoji", "smile", "joy"], 0, "\U0001F602\n".encode()),
            (["emoji", "-a", "smi"], 0, KISSING_SMILING),
            (["emoji", "smi", "-a"], 0, KISSING_SMILING),
            (["emoji", "-a"], 1, b""),
            (["smile", "-a"], 0, SMILE),
            (["/usr/local/bin/smile"], 0, "usage"),
            (["smile", "-completion-list"], 0, words + SMILE),
            (["emoji", "-completion-list"], 1, words),
            (["emoji", "-completion-list", "-completion-list"], 1, words + words),
            (["emoji", "-completion-list", "smile"], 0, words + SMILE),
            (["emoji", "smile", "-completion-list", "-a"], 0, words + SMILE),
            (["emoji", ""], 1, b""),
            (["emoji", "-a", ""], 0, THUMBS),
            (["emoji", ":"], 1, b""),
            (["emoji", "::"], 1, b""),
            (["emoji", "-a", ":"], 0, THUMBS),
            (["emoji", "-a", "::"], 1, b""),
        ]
        for argv, status, out in cases:
            with self.subTest(argv=argv):
                got = run(argv)
                if out == "usage":
                    usage = usage or got[1]
                    out = usage
                self.assertEqual(got, (status, out, b""))

    def test_usage_listing_lists_every_name_with_its_value(self):
        status, out, err = run(["emoji"])
        self.assertEqual((status, err), (0, b""))
        lines = out.split(b"\n")
        self.assertEqual(lines[0], b"== Supported Emoji ==")
        self.assertEqual(lines[-1], b"")
        body = lines[1:-1]
        self.assertEqual([l.split(b" ", 1)[0] for l in body], [b":%s:" % n.encode() for n in names()])
        self.assertIn(b":smile: " + SMILE[:-1], body)
        self.assertIn(b":octocat: ", body)
        for line in body[::97]:
            key, value = line.split(b" ", 1)
            self.assertEqual(run(["emoji", key.decode()])[1], value + b"\n")


class Output(unittest.TestCase):
    def test_broken_pipe_ends_by_sigpipe_silently(self):
        for argv in (["emoji"], ["emoji", "smile"], ["emoji", "-completion-list"]):
            with self.subTest(argv=argv):
                r, w = os.pipe()
                os.close(r)
                try:
                    status, _, err = run(argv, stdout=w)
                finally:
                    os.close(w)
                self.assertEqual((status, err), (-signal.SIGPIPE, b""))

    def test_full_device_is_a_failure(self):
        for argv in (["emoji"], ["emoji", "smile"], ["emoji", "-a", "smi"], ["emoji", "-completion-list", "x"]):
            with self.subTest(argv=argv), open("/dev/full", "wb") as full:
                self.assertEqual(run(argv, stdout=full), (1, None, b""))

    def test_closed_stdout_is_a_failure(self):
        for argv in (["emoji"], ["emoji", "smile"]):
            with self.subTest(argv=argv):
                self.assertEqual(run(argv, stdout=None, preexec_fn=lambda: os.close(1)), (1, None, b""))

    def test_nothing_found_writes_nothing_even_to_a_full_device(self):
        with open("/dev/full", "wb") as full:
            self.assertEqual(run(["emoji", "nothing"], stdout=full), (1, None, b""))


class Hostile(unittest.TestCase):
    """Input and output states a caller can hand the tool: none may crash it or make it lie."""

    def test_longest_word_linux_passes(self):
        word = b"a" * (128 * 1024 - 1)
        for argv in ([b"emoji", word], [b"emoji", b"-a", word], [b"emoji", b":" + word[1:]], [word, b"-a"]):
            with self.subTest(argv=[a[:8] for a in argv]):
                self.assertEqual(run(argv), (1, b"", b""))

    def test_as_many_arguments_as_the_system_allows(self):
        environment = sum(len(k) + len(v) + 2 + 8 for k, v in os.environb.items())
        room = os.sysconf("SC_ARG_MAX") - environment - 64 * 1024
        count = room // (len(b"smile") + 1 + 8)
        argv = [b"emoji"] + [b"-a", b"joy"] * (count // 2 - 1) + [b"smile"]
        self.assertEqual(run(argv), (0, SMILE, b""))

    def test_words_that_are_not_utf8(self):
        for word in (b"\xff\xfe", b"\xc3", b"\xed\xa0\x80", b"\xc0\xaf", b"\xf0\x9f\x98", b":\x80:"):
            for argv in ([b"emoji", word], [b"emoji", b"-a", word]):
                with self.subTest(argv=argv):
                    self.assertEqual(run(argv), (1, b"", b""))

    def test_empty_words(self):
        self.assertEqual(run([b"", b""]), (1, b"", b""))
        self.assertEqual(run([b"", b"", b"-a"]), (0, THUMBS, b""))
        self.assertEqual(run([b"emoji", b"", b"smile", b""]), (1, b"", b""))

    def test_reader_leaving_early_ends_by_sigpipe(self):
        # Far more than a pipe holds, so the tool is still writing when the reader goes.
        argv = ["emoji"] + ["-completion-list"] * 64 + ["smile"]
        command = EMULATOR + ["-0", argv[0], EMOJI] + argv[1:] if EMULATOR else [EMOJI] + argv[1:]
        p = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        p.stdout.read(100)
        p.stdout.close()
        err = p.stderr.read()
        self.assertEqual((p.wait(), err), (-signal.SIGPIPE, b""))

    def test_regular_file(self):
        import tempfile
        for argv, status, expected in ((["emoji", "smile"], 0, SMILE), (["emoji", "-completion-list"], 1, None)):
            with self.subTest(argv=argv), tempfile.TemporaryFile() as f:
                self.assertEqual(run(argv, stdout=f), (status, None, b""))
                f.seek(0)
                data = f.read()
                if expected is None:
                    expected = run(argv)[1]
                self.assertEqual(data, expected)


class Filters(unittest.TestCase):
    TEXT = "10:30 :tada: \u2708\uFE0F \U0001F44D\U0001F3FD :+1:\r\nno newline".encode()

    def test_words_and_standard_input(self):
        self.assertEqual(run(["emoji", "-emojize", "a", ":smile:"]), (0, b"a " + SMILE, b""))
        self.assertEqual(run(["emoji", "-demojize", "\U0001F604"]), (0, b":smile:\n", b""))
        emojized = "10:30 \U0001F389 \u2708\uFE0F \U0001F44D\U0001F3FD \U0001F44D\r\nno newline".encode()
        self.assertEqual(run(["emoji", "-emojize"], input=self.TEXT), (0, emojized, b""))
        self.assertEqual(run(["emoji", "-demojize"], input=emojized),
                         (0, self.TEXT.replace("\u2708\uFE0F".encode(), b":airplane:"), b""))

    def test_input_a_byte_at_a_time_through_a_pipe(self):
        line, executable = command(["emoji", "-emojize"])
        p = subprocess.Popen(line, executable=executable, stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        for i in range(len(self.TEXT)):
            p.stdin.write(self.TEXT[i:i + 1])
            p.stdin.flush()
            time.sleep(0.002)
        out, err = p.communicate()
        self.assertEqual((p.returncode, out, err), (0, run(["emoji", "-emojize"], input=self.TEXT)[1], b""))

    def test_output_comes_as_the_input_does(self):
        # A filter between two programs passes each piece on before it waits for the next.
        line, executable = command(["emoji", "-emojize"])
        p = subprocess.Popen(line, executable=executable, stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            p.stdin.write(b"first :smile:\n")
            p.stdin.flush()
            ready, _, _ = select.select([p.stdout], [], [], 20)
            self.assertTrue(ready, "no output while the input stays open")
            self.assertEqual(os.read(p.stdout.fileno(), 100), b"first " + SMILE)
        finally:
            p.stdin.close()
            p.wait()

    def test_statuses(self):
        for option in ("-emojize", "-demojize"):
            with self.subTest(option=option):
                self.assertEqual(run(["emoji", option], stdin=None, preexec_fn=lambda: os.close(0)),
                                 (1, b"", b""))
                directory = os.open("/", os.O_RDONLY | os.O_DIRECTORY)
                try:
                    self.assertEqual(run(["emoji", option], stdin=directory), (1, b"", b""))
                finally:
                    os.close(directory)
                with open("/dev/full", "wb") as full:
                    self.assertEqual(run(["emoji", option], input=self.TEXT, stdout=full), (1, None, b""))
                    self.assertEqual(run(["emoji", option, "word"], stdout=full), (1, None, b""))

    def test_standard_input_that_is_standard_output(self):
        # As cat refuses "input file is output file": the filter would read what it appends, and
        # grow the file without end. A file with nothing left to read is no such case.
        refused = (1, None, b"emoji: standard input is standard output\n")
        text = b"10:30 :tada: \xe2\x9c\x88\xef\xb8\x8f\n"
        cases = [  # what the file holds, where standard input starts, the words, the status and error
            (text, 0, [], refused),
            (text * 300000, 0, [], refused),  # a file big enough for threads
            (text, 3, [], refused),
            (text, len(text), [], (0, None, b"")),
            (b"", 0, [], (0, None, b"")),
            (text, 0, [":smile:"], (0, None, b"")),
        ]
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "f")
            for option in ("-emojize", "-demojize"):
                for held, start, words, expected in cases:
                    with self.subTest(option=option, size=len(held), start=start, words=words):
                        with open(path, "wb") as f:
                            f.write(held)
                        with open(path, "rb") as stdin, open(path, "ab") as stdout:
                            stdin.seek(start)
                            # A file that grows after all meets a size limit, not the disk's end.
                            limit = lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (64 << 20, 64 << 20))
                            self.assertEqual(run(["emoji", option, *words], stdin=stdin, stdout=stdout,
                                                 preexec_fn=limit, timeout=120), expected)
                        with open(path, "rb") as f:
                            grown = run(["emoji", option, *words])[1] if words else b""
                            self.assertEqual(f.read(), held + grown)

    def test_reader_leaving_early_ends_by_sigpipe(self):
        with tempfile.TemporaryFile() as big:
            big.write(self.TEXT * 200000)
            big.seek(0)
            line, executable = command(["emoji", "-emojize"])
            p = subprocess.Popen(line, executable=executable, stdin=big, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
            p.stdout.read(100)
            p.stdout.close()
            err = p.stderr.read()
            self.assertEqual((p.wait(), err), (-signal.SIGPIPE, b""))


class Streaming(unittest.TestCase):
    def test_a_line_after_an_open_colon_comes_back_before_more_input(self):
        # No key holds a space or a newline, so "ERROR: x\n" is settled as it stands: the tool
        # must pass it on while its input stays open (tail -f log | emoji -emojize).
        line, executable = command(["emoji", "-emojize"])
        p = subprocess.Popen(line, executable=executable, stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            got = b""
            for text in (b"ERROR: x\n", b"12:00:01 build done\n", b"see http://x.org :smile:\n"):
                p.stdin.write(text)
                p.stdin.flush()
                expected = got + text.replace(b":smile:", SMILE[:-1])
                while got != expected and expected.startswith(got):
                    ready, _, _ = select.select([p.stdout], [], [], 30)
                    self.assertTrue(ready, "held back: %r of %r" % (got, expected))
                    got += os.read(p.stdout.fileno(), 100)
                self.assertEqual(got, expected)
        finally:
            p.stdin.close()
            p.wait()
        self.assertEqual((p.returncode, p.stdout.read(), p.stderr.read()), (0, b"", b""))


class SmallStack(unittest.TestCase):
    """Every mode works in a 16 KiB stack (ulimit -s 16) as it does in a big one. The kernel starts
    the stack up to 8 KiB below its top, at random, so each case runs many times."""
    LIMIT = 16 * 1024

    def small(self, argv, **kw):
        limit = lambda: resource.setrlimit(resource.RLIMIT_STACK, (self.LIMIT, self.LIMIT))
        return run(argv, preexec_fn=limit, **kw)

    # For the shipped executable run natively (EMOJI_SMALL_STACK=1): the sanitizers' runtime needs a
    # big stack, and qemu-user gives a program at least 128 KiB, whatever the limit or QEMU_STACK_SIZE.
    @unittest.skipUnless(os.environ.get("EMOJI_SMALL_STACK") == "1", "not the shipped executable, run natively")
    def test_every_mode(self):
        # Over 64 KiB, so that the filters' block loops run, with keys, emoji and long runs between.
        text = (Filters.TEXT + b" :smile:\n" + b"x" * 300 + b"\n") * 300
        cases = [
            (["emoji", "smile"], None), (["emoji", "-a", "smi"], None), (["emoji", "-a", "xyzzy"], None),
            (["emoji"], None), (["emoji", "-completion-list"], None),
            (["emoji", "-emojize", "a", ":smile:"], None), (["emoji", "-emojize"], text),
            (["emoji", "-demojize", "\U0001F604"], None),
            (["emoji", "-demojize"], run(["emoji", "-emojize"], input=text)[1]),
            (["emoji", "-search", "happy"], None), (["emoji", "-search"], None), (["emoji", "-search", "a"], None),
            (["emoji", "-tone=3", "-search", "thumbs"], None), (["emoji", "-lang=de", "-search", "hund"], None),
            (["emoji", "-tone=2", "-emojize", ":+1:"], None),
            # No terminal in a session of its own: the picker's refusal.
            (["emoji", "-pick"], None),
            # A typing tool started, from a small stack too: the tool itself, which takes one.
            (["emoji", "-type", "tada"], None),
        ]
        for argv, stdin in cases:
            with self.subTest(argv=argv):
                kw = {"input": stdin} if stdin is not None else {}
                kw["env"] = dict(os.environ, EMOJI_TYPE=EMOJI + " -search")
                expected = run(argv, start_new_session=True, **kw)
                for _ in range(20):
                    self.assertEqual(self.small(argv, start_new_session=True, **kw), expected)


class Desktop(unittest.TestCase):
    """-type and -copy as the shipped executable runs them (the sessions test the real tools)."""

    def test_type_runs_the_tool_with_the_text_last_and_copy_says_when_nothing_took_it(self):
        with tempfile.TemporaryDirectory() as folder:
            record, typed = os.path.join(folder, "record"), os.path.join(folder, "typed")
            with open(record, "w") as f:
                f.write('#!/bin/sh\nout=$1; shift; printf "%s\\n" "$#" "$@" > "$out"\n')
            os.chmod(record, 0o755)
            env = {"PATH": "/usr/bin:/bin", "EMOJI_TYPE": record + " " + typed}
            for argv, stdin, emoji in ((["emoji", "-type", "-tone=4", "wave"], None, "\U0001F44B\U0001F3FE"),
                                       (["emoji", "-type"], "\U0001F389 :tada: party popper\n", "\U0001F389")):
                with self.subTest(argv=argv):
                    kw = {"input": stdin.encode()} if stdin else {}
                    self.assertEqual(run(argv, env=env, **kw), (0, b"", b""))
                    with open(typed, encoding="utf-8") as f:
                        self.assertEqual(f.read(), "1\n%s\n" % emoji)
        # No display and, in a session of its own, no terminal: the emoji is still written.
        self.assertEqual(run(["emoji", "-copy", "tada"], env={"PATH": "/usr/bin:/bin"}, start_new_session=True),
                         (1, "\U0001F389\n".encode(),
                          b"emoji: -copy: no clipboard (wl-copy, xclip or xsel) and no terminal\n"))


class Languages(unittest.TestCase):
    """The language data files where an installed tool finds them: a copied bin/emoji and
    share/emoji/, damaged in each way a file can be."""

    def setUp(self):
        self.root = tempfile.TemporaryDirectory()
        self.exe = os.path.join(self.root.name, "bin", "emoji")
        self.data = os.path.join(self.root.name, "share", "emoji")
        os.makedirs(os.path.dirname(self.exe))
        os.makedirs(self.data)
        shutil.copy(EMOJI, self.exe)
        self.good = open(os.path.join(os.path.dirname(EMOJI), "share", "emoji", "de.lang"), "rb").read()
        self.put(self.good)

    def tearDown(self):
        self.root.cleanup()

    def put(self, data):
        path = os.path.join(self.data, "de.lang")
        if os.path.isdir(path):
            os.rmdir(path)
        open(path, "wb").write(data)

    def run_copy(self, argv, env, exe=None):
        exe = exe or self.exe
        line = EMULATOR + ["-0", argv[0], exe] + argv[1:] if EMULATOR else argv
        # A run that waits on a file where it should refuse it fails here rather than hanging.
        p = subprocess.run(line, executable=None if EMULATOR else exe, env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        return p.returncode, p.stdout, p.stderr

    def test_found_beside_bin_also_through_a_link(self):
        german = {"LANG": "de_DE.UTF-8"}
        status, out, err = self.run_copy(["emoji", "-search", "herz"], german)
        self.assertEqual((status, err), (0, b""))
        self.assertEqual(out.split(b"\n")[0], "\u2764\ufe0f :heart: rotes Herz".encode())
        if not EMULATOR:  # qemu-user gives the link's path for /proc/self/exe
            link = os.path.join(self.root.name, "emoji-link")
            os.symlink(self.exe, link)
            self.assertEqual(self.run_copy(["emoji", "-search", "herz"], german, link), (status, out, err))

    def test_a_damaged_file_is_as_if_absent(self):
        english = self.run_copy(["emoji", "-search", "herz"], {})
        size = len(self.good)
        flipped = bytearray(self.good)
        flipped[size // 2] ^= 0x20
        damaged = {
            "empty": b"",
            "truncated": self.good[: size // 2],
            "cut by 8 bytes": self.good[:-8],
            "oversized": self.good + bytes(5 << 20),
            "one bit changed": bytes(flipped),
            "another format": b"EMOJILNG" + bytes(size - 8),
            "another language's": open(os.path.join(os.path.dirname(EMOJI), "share", "emoji", "fr.lang"), "rb").read(),
        }
        for name, data in damaged.items():
            with self.subTest(file=name):
                self.put(data)
                self.assertEqual(self.run_copy(["emoji", "-search", "herz"], {"LANG": "de_DE.UTF-8"}), english)
                self.assertEqual(self.run_copy(["emoji", "-search", "herz", "-lang=de"], {}),
                                 (2, b"", b"emoji: -lang=de: no language data for de\n"))
        # Not a regular file: a folder, or a FIFO, which a plain open would wait on for ever.
        path = os.path.join(self.data, "de.lang")
        os.remove(path)
        for make, remove in ((os.mkdir, os.rmdir), (os.mkfifo, os.remove)):
            with self.subTest(file=make.__name__):
                make(path)
                self.assertEqual(self.run_copy(["emoji", "-search", "herz"], {"LANG": "de_DE.UTF-8"}), english)
                remove(path)


class Threads(unittest.TestCase):
    def test_a_big_file_gives_on_threads_what_it_gives_on_one(self):
        # Some MiB of lines, a long one among them, and a last line without a newline; read from an
        # offset inside the file, as a shell leaves it after an earlier reader.
        line = ":smile: 10:30 \U0001F44D\U0001F3FD \u2708\uFE0F \U0001F469\u200D\n".encode()
        text = line * 50000 + ":tada:\U0001F604 ".encode() * 200000 + b"\n" + line * 50000 + b"end :+1"
        with tempfile.TemporaryFile() as big:
            big.write(text)
            for option in ("-emojize", "-demojize"):
                outputs = set()
                for threads in ("1", "4", "", "x"):
                    with self.subTest(option=option, threads=threads):
                        big.seek(3)
                        env = dict(os.environ, EMOJI_THREADS=threads)
                        status, out, err = run(["emoji", option], stdin=big, env=env)
                        self.assertEqual((status, err), (0, b""))
                        outputs.add(out)
                self.assertEqual(len(outputs), 1)
                self.assertEqual(outputs.pop(), run(["emoji", option], input=text[3:])[1])

    def test_files_with_few_newlines_give_the_bytes_of_one_thread(self):
        # A window without a newline once left the threads waiting for ever: each run here fails on
        # a generous timeout instead.
        unit = Filters.TEXT.replace(b"\r\n", b" ")
        size = 5 << 20
        shapes = [("no newline", b"", unit, b""), ("CR only", b"", unit.replace(b" ", b"\r"), b""),
                  ("a newline at the end", b"", unit, b"\n"), ("a newline at the start", b"\n", unit, b"")]
        for name, first, repeated, last in shapes:
            text = first + (repeated * (size // len(repeated) + 1))[:size - len(first) - len(last)] + last
            with tempfile.TemporaryFile() as file:
                file.write(text)
                for option in ("-emojize", "-demojize"):
                    outputs = set()
                    for threads in ("1", "4", ""):
                        with self.subTest(shape=name, option=option, threads=threads):
                            file.seek(0)
                            status, out, err = run(["emoji", option], stdin=file, timeout=300,
                                                   env=dict(os.environ, EMOJI_THREADS=threads))
                            self.assertEqual((status, err), (0, b""))
                            outputs.add(out)
                    self.assertEqual(len(outputs), 1, name)
        # Standard input open for writing only: every read fails, on threads as on one.
        with tempfile.NamedTemporaryFile() as big:
            big.write(text)
            big.flush()
            for threads in ("1", "4"):
                with self.subTest(threads=threads), open(big.name, "ab") as written:
                    self.assertEqual(run(["emoji", "-emojize"], stdin=written, timeout=300,
                                         env=dict(os.environ, EMOJI_THREADS=threads)), (1, b"", b""))

    def test_a_file_truncated_during_the_run_is_converted_up_to_its_new_end(self):
        # As logrotate's copytruncate leaves a log. The tool waits on a reader that has taken its
        # first 64 KiB, long before it can have read up to the new end, inside a shortcode.
        row = ":smile: 10:30 \U0001F44D text\n".encode()
        text = row * ((32 << 20) // len(row))
        end = len(row) * ((16 << 20) // len(row)) + 3
        expected = run(["emoji", "-emojize"], input=text[:end])[1]
        for threads in ("1", "4"):
            with self.subTest(threads=threads), tempfile.NamedTemporaryFile() as file:
                file.write(text)
                file.flush()
                with open(file.name, "rb") as stdin:
                    line, executable = command(["emoji", "-emojize"])
                    p = subprocess.Popen(line, executable=executable, stdin=stdin, stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE, env=dict(os.environ, EMOJI_THREADS=threads))
                    try:
                        first = b""
                        while len(first) < 65536:
                            ready, _, _ = select.select([p.stdout], [], [], 300)
                            self.assertTrue(ready, "no output")
                            first += os.read(p.stdout.fileno(), 65536 - len(first))
                        os.truncate(file.name, end)
                        rest, err = p.communicate(timeout=300)
                    finally:
                        p.kill()
                        p.wait()
                self.assertEqual((p.returncode, err), (0, b""))
                self.assertEqual(first + rest, expected)


class Sets(unittest.TestCase):
    def test_sets_and_aliases_in_a_real_process(self):
        with tempfile.TemporaryDirectory() as config:
            env = dict(os.environ, XDG_CONFIG_HOME=config, EMOJI_CODES="github")
            self.assertEqual(run(["emoji", "running_man"], env=env), (0, "\U0001F3C3\u200D\u2642\uFE0F\n".encode(), b""))
            self.assertEqual(run(["emoji", "-codes=nope", "smile"], env=env),
                             (2, b"", b"emoji: -codes=nope: no such set (classic, github, slack, discord, cldr, emojibase)\n"))
            # A FIFO in the aliases file's place is never waited on.
            os.mkdir(os.path.join(config, "emoji"))
            os.mkfifo(os.path.join(config, "emoji", "aliases"))
            self.assertEqual(run(["emoji", "smile"], env=env, timeout=60), (0, SMILE, b""))
            self.assertEqual(run(["emoji", "-aliases"], env=env, timeout=60), (0, b"", b""))


if __name__ == "__main__":
    EMOJI = os.path.abspath(sys.argv[1])
    EMULATOR = sys.argv[2:]
    # The runs read no user's aliases and choose no set but where a test says so.
    os.environ.pop("EMOJI_CODES", None)
    os.environ["XDG_CONFIG_HOME"] = tempfile.mkdtemp(prefix="blackbox-config-")
    try:
        unittest.main(argv=sys.argv[:1], verbosity=1)
    finally:
        os.rmdir(os.environ["XDG_CONFIG_HOME"])
