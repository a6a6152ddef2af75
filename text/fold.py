"""The search's folding of letters, for the generators: built from Unicode's UnicodeData.txt and
CaseFolding.txt by search/generate into text/fold.inc, and read back from there by anyone who
folds words the way the search does (fold(text)), so Python and C++ fold alike.

The rules (text/fold.h says them for the C++ side):
  - case is folded (CaseFolding.txt's full folding, statuses C and F);
  - a Latin or Greek letter loses its accents: its canonical decomposition (and, for a Latin
    ligature or full-width letter, its compatibility one) without the nonspacing marks;
  - a Latin or Greek letter that Unicode does not decompose folds as people type it: a letter
    "X WITH ..." as X (ø o, ł l, đ d), a ligature or two-letter name as its letters (œ oe, æ ae),
    a dotless letter as the letter;
  - Cyrillic keeps its letters, except that ё is е;
  - a combining mark of U+0300..U+036F is dropped, except after a Cyrillic letter.
"""
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
MARKS = range(0x300, 0x370)
CYRILLIC = range(0x400, 0x530)
# Folding never makes a text more than this many times longer, in bytes (text/fold.h).
MAX_GROWTH = 2


def _unicode_data(path):
    names, categories, decompositions = {}, {}, {}
    for line in open(path, encoding="utf-8"):
        fields = line.split(";")
        code = int(fields[0], 16)
        if fields[1].endswith(", First>") or fields[1].endswith(", Last>"):
            continue  # the ranges of ideographs and the like, which fold to themselves
        names[code], categories[code] = fields[1], fields[2]
        if fields[5]:
            tag, _, points = fields[5].rpartition("> ")
            decompositions[code] = (tag.lstrip("<") or None, [int(p, 16) for p in points.split()])
    return names, categories, decompositions


def _case_folding(path):
    folds = {}
    for line in open(path, encoding="utf-8"):
        fields = line.split("#", 1)[0].split(";")
        if len(fields) >= 3 and fields[1].strip() in ("C", "F"):
            folds[int(fields[0], 16)] = [int(p, 16) for p in fields[2].split()]
    return folds


def build(unicode_data, case_folding):
    """Each code point that folds to something else, with what it folds to (a str, maybe empty)."""
    names, categories, decompositions = _unicode_data(unicode_data)
    folds = _case_folding(case_folding)
    by_name = {name: code for code, name in names.items()}

    def script(c):
        name = names.get(c, "")
        for prefix, which in (("LATIN ", "latin"), ("FULLWIDTH LATIN ", "latin"), ("GREEK ", "greek"),
                              ("CYRILLIC ", "cyrillic")):
            if name.startswith(prefix):
                return which
        return None

    def decompose(c):
        tag, points = decompositions.get(c, (None, None))
        letters = points and all(categories.get(p, "")[0] in "LM" for p in points)
        if points and (tag is None or (tag in ("compat", "wide") and letters and script(c) == "latin")):
            return [q for p in points for q in decompose(p)]
        return [c]

    def by_letter_name(c):
        """What an undecomposed Latin or Greek letter is typed as, by its name, or None."""
        name = names.get(c, "")
        small = name.replace(" CAPITAL ", " SMALL ")
        base = re.match(r"((?:LATIN|GREEK) SMALL LETTER \w+) WITH ", small)
        if base and base.group(1) in by_name:
            return [by_name[base.group(1)]]
        base = re.match(r"(LATIN SMALL (LETTER|LIGATURE) )([A-Z]{2})$", small) or \
            re.match(r"(LATIN SMALL (LIGATURE) )([A-Z]{2,3})$", small)
        if base:
            return [ord(ch) for ch in base.group(3).lower()]
        base = re.match(r"((?:LATIN|GREEK) SMALL LETTER )DOTLESS (\w+)$", small)
        if base and base.group(1) + base.group(2) in by_name:
            return [by_name[base.group(1) + base.group(2)]]
        return None

    def fold_latin_greek(points, depth=0):
        out = []
        for p in points:
            for q in decompose(p):
                if categories.get(q) == "Mn":
                    continue
                for r in folds.get(q, [q]):
                    for s in decompose(r):
                        if categories.get(s) == "Mn":
                            continue
                        typed = by_letter_name(s) if s >= 0x80 and script(s) in ("latin", "greek") else None
                        if typed and depth < 3:
                            out.extend(fold_latin_greek(typed, depth + 1))
                        else:
                            out.append(s)
        return out

    table = {}
    for c in names:
        if c in MARKS:
            table[c] = ""
            continue
        if categories[c][0] != "L" and c not in folds:
            continue
        which = script(c)
        if which in ("latin", "greek"):
            points = fold_latin_greek([c])
        else:
            # A sign that folds to a letter (U+212B ANGSTROM SIGN to å) folds on as that letter.
            points = [q for p in folds.get(c, [c])
                      for q in (fold_latin_greek([p]) if script(p) in ("latin", "greek") else [p])]
            if which == "cyrillic":
                points = [0x435 if p == 0x451 else p for p in points]
        if points != [c]:
            table[c] = "".join(map(chr, points))
    table[0x451] = "\u0435"  # ё is е, and so is Ё (its case folding is ё)
    table[0x401] = "\u0435"
    return table


def rows(table):
    """The table in ranges: (first, last, step, delta, text), where the code points of a range at
    its step either all fold to one text, or each to the code point `delta` after it (text None)."""
    out = []
    for c in sorted(table):
        text = table[c]
        delta = ord(text) - c if len(text) == 1 else None
        if out:
            first, last, step, d, t = out[-1]
            gap = c - last
            lone = first == last
            if gap in (1, 2) and (lone or gap == step):
                if t is not None and t == text:
                    out[-1] = (first, c, gap, 0, t)
                    continue
                lone_delta = lone and t is not None and len(t) == 1 and ord(t) - first == delta
                if delta is not None and (lone_delta or (t is None and d == delta)):
                    out[-1] = (first, c, gap, delta, None)
                    continue
        out.append((c, c, 1, 0, text))
    return out


def write(table, path, header):
    def show(text):
        if any(ch in '"\\' or ch < " " for ch in text):
            raise ValueError("a fold that is not letters: %r" % text)
        return '"%s"' % text

    lines = [header, "// clang-format off\n",
             "// {first, last, step, delta, text}: each code point of first..last at the step folds to\n",
             "// text or, where text is null, to the code point delta after it.\n"]
    for first, last, step, delta, text in rows(table):
        shown = chr(first) if first == last else "%s..%s" % (chr(first), chr(last))
        if first in MARKS:
            shown = "U+%04X..U+%04X" % (first, last)
        lines.append("{0x%04X, 0x%04X, %d, %d, %s}, // %s\n" % (
            first, last, step, delta or 0, "nullptr" if text is None else show(text), shown))
    with open(path, "w", encoding="utf-8") as f:
        f.write("".join(lines))


_loaded = None


def load(path=os.path.join(HERE, "fold.inc")):
    """The table back from fold.inc."""
    table = {}
    for line in open(path, encoding="utf-8"):
        row = re.match(r'\{0x([0-9A-F]+), 0x([0-9A-F]+), (\d+), (-?\d+), (nullptr|"[^"]*")\},', line)
        if not row:
            continue
        first, last, step, delta = int(row.group(1), 16), int(row.group(2), 16), int(row.group(3)), int(row.group(4))
        text = None if row.group(5) == "nullptr" else row.group(5)[1:-1]
        for c in range(first, last + 1, step):
            table[c] = chr(c + delta) if text is None else text
    return table


def fold(text, table=None):
    """`text` folded as the search folds it."""
    global _loaded
    if table is None:
        _loaded = _loaded or load()
        table = _loaded
    out, before = [], None
    for ch in text:
        c = ord(ch)
        if c in MARKS and before in CYRILLIC:
            out.append(ch)
        else:
            out.append(table.get(c, ch))
            before = c
    return "".join(out)
