"""What the generators share: their inputs, each checked against its sha256 in PROVENANCE, and
Unicode's emoji table read in emoji-test.txt's form.

A generator imports it with tools/ on its path; a failure ends the run with the generator's name
and the reason, as the generators' own failures do.
"""
import hashlib
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MANIFEST = os.path.join(ROOT, "PROVENANCE")
SELECTOR = 0xFE0F
SKIN_TONES = range(0x1F3FB, 0x1F400)
OWN = "-"  # the sha256 of the project's own file, which is not pinned


def fail(message):
    sys.exit("%s: %s" % (os.path.relpath(os.path.abspath(sys.argv[0]), ROOT), message))


def manifest(path=MANIFEST):
    """PROVENANCE's rows: ({file: (sha256, source, licence)}, [(file glob, generator, licence,
    [input glob...])]), in its order."""
    inputs, made, section = {}, [], None
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        if not line.strip() or line.startswith("#"):
            continue
        if line.startswith("["):
            section = line.strip()
            continue
        fields = line.split()
        if section == "[made]" and line[0].isspace() and made:
            made[-1][3].extend(fields)
        elif section == "[inputs]" and len(fields) == 4:
            inputs[fields[0]] = tuple(fields[1:])
        elif section == "[made]" and len(fields) >= 4:
            made.append((fields[0], fields[1], fields[2], fields[3:]))
        else:
            fail("PROVENANCE:%d: no row of %s" % (number, section))
    return inputs, made


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def listed(name):
    """Whether PROVENANCE pins the file NAME (a path from the top of the tree)."""
    return name in manifest()[0]


def pinned(name):
    """The path of the file NAME (a path from the top of the tree, or an installed package's
    absolute path), after checking it against its sha256 in PROVENANCE."""
    row = manifest()[0].get(name)
    if row is None or row[0] == OWN:
        fail("%s is not pinned in PROVENANCE" % name)
    path = os.path.join(ROOT, name)
    if not os.path.exists(path):
        fail("%s is missing" % path)
    if digest(path) != row[0]:
        fail("%s is not the pinned version: its sha256 differs from PROVENANCE" % path)
    return path


def package(folder, name):
    """The path of npm package NAME's pinned tarball in FOLDER (npm pack writes it), after checking
    it against its sha256 in PROVENANCE."""
    for file, (sha256, source, _) in manifest()[0].items():
        if "/" not in file and source.rpartition("@")[0] == "npm:" + name:
            path = os.path.join(folder, file)
            if not os.path.exists(path):
                fail("%s is missing (npm pack %s)" % (path, source[len("npm:"):]))
            if digest(path) != sha256:
                fail("%s is not the pinned version: its sha256 differs from PROVENANCE" % path)
            return path
    fail("PROVENANCE pins no npm package %s" % name)



def without_selectors(points):
    return tuple(c for c in points if c != SELECTOR)


def toned(points):
    return any(c in SKIN_TONES for c in points)


def points_of(text):
    """Code points written as emoji-test.txt writes them ("1F44B 1F3FB"), or as emojibase's
    hexcodes ("1F44B-1F3FB")."""
    return tuple(int(p, 16) for p in text.replace("-", " ").split())


def emoji_test(path):
    """The rows of a file in emoji-test.txt's form, in its order: (code points, status, group,
    subgroup, version as written ("0.6"), name)."""
    rows, group, subgroup = [], None, None
    for line in open(path, encoding="utf-8"):
        heading = re.match(r"# (sub)?group: (.*)", line)
        if heading:
            if heading.group(1):
                subgroup = heading.group(2).strip()
            else:
                group = heading.group(2).strip()
        if line.startswith("#") or not line.strip():
            continue
        fields, comment = line.split("#", 1)
        points, status = fields.split(";")
        # The comment is the emoji, its version ("E0.6") and its name.
        _, version, name = comment.strip().split(" ", 2)
        rows.append((points_of(points), status.strip(), group, subgroup, version[1:], name))
    return rows


def fully_qualified(rows):
    """The fully-qualified emoji of the table, in its order: (code points, name, version in
    tenths, group, subgroup)."""
    return [(points, name, round(float(version) * 10), group, subgroup)
            for points, status, group, subgroup, version, name in rows if status == "fully-qualified"]


def shortcodes():
    """Each value of the shortcode table (codemap/table.inc), U+FE0F dropped, with the names of
    its keys."""
    names = {}
    for line in open(os.path.join(ROOT, "codemap", "table.inc"), encoding="utf-8"):
        row = re.match(r'\{":([^"]+):", "(.*)"\},$', line.strip())
        if row:
            value = row.group(2).encode().decode("unicode_escape")
            if value:
                names.setdefault(without_selectors(map(ord, value)), []).append(row.group(1))
    return names
