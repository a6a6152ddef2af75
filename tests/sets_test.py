#!/usr/bin/env python3
"""Each shortcode set as the tool lists it against the vendored preset it is made of: every name
of the preset whose emoji the catalogue holds, with that emoji, and no other name; the names of
lone skin tones, hair and regional indicators left out, and those of emoji newer than the catalogue
waiting for it.

Usage: sets_test.py EMOJI SOURCE_DIR
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

EMOJI, SOURCE = sys.argv[1], sys.argv[2]
PRESETS = {"github": "github.json", "slack": "iamcal.json", "discord": "joypixels.json",
           "cldr": "cldr.json", "emojibase": "emojibase.json"}
SELECTOR = 0xFE0F


def bare(points):
    return tuple(c for c in points if c != SELECTOR)


def catalogue():
    """The fully-qualified emoji of the catalogue's emoji-test.txt, without U+FE0F, and the lone
    components it lists."""
    path = os.path.join(SOURCE, "catalogue", "emoji-test.txt")
    emoji, components = set(), set()
    for line in open(path, encoding="utf-8"):
        fields = line.split("#", 1)[0].split(";")
        if len(fields) != 2:
            continue
        points = tuple(int(p, 16) for p in fields[0].split())
        if fields[1].strip() == "fully-qualified":
            emoji.add(bare(points))
        elif fields[1].strip() == "component":
            components.add(points)
    return emoji, components


class Sets(unittest.TestCase):
    def test_each_set_is_its_preset(self):
        emoji, components = catalogue()
        with tempfile.TemporaryDirectory() as home:
            env = {"PATH": os.environ.get("PATH", ""), "HOME": home, "XDG_CONFIG_HOME": home}
            for name, preset in PRESETS.items():
                with self.subTest(set=name):
                    listing = subprocess.run([EMOJI, "-help", "-codes=" + name], capture_output=True,
                                             env=env, check=True).stdout.decode().split("\n")
                    self.assertEqual(listing[0], "== Supported Emoji ==")
                    got = {}
                    for line in listing[1:-1]:
                        key, _, value = line.partition(" ")
                        got[key[1:-1]] = bare(map(ord, value))
                    expected, waiting = {}, []
                    data = json.load(open(os.path.join(SOURCE, "codemap", "emojibase", preset)))
                    for hexcode, names in data.items():
                        points = bare(int(p, 16) for p in hexcode.split("-"))
                        lone = points in components or (len(points) == 1 and 0x1F1E6 <= points[0] <= 0x1F1FF)
                        for n in [names] if isinstance(names, str) else names:
                            if points in emoji:
                                expected[n] = points
                            elif not lone:
                                waiting.append(n)
                    self.assertEqual(got, expected)
                    self.assertEqual(list(got), sorted(got, key=str.encode))
                    # What waits is named at the table's end, for when the catalogue has it.
                    table = open(os.path.join(SOURCE, "codemap", "sets", name + ".txt"), encoding="utf-8").read()
                    for n in waiting:
                        self.assertIn(" %s " % n, table.rsplit("\n", 2)[-2] + " ")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
