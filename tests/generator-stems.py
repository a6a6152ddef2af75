#!/usr/bin/env python3
"""Prints each word of search/words.inc and its stem by search/generate's stem(), a tab between.

Usage: tests/generator-stems.py SEARCH_DIR
"""
import importlib.machinery
import importlib.util
import os
import re
import sys

sys.dont_write_bytecode = True  # no cache beside the sources
search = sys.argv[1]
loader = importlib.machinery.SourceFileLoader("search_generate", os.path.join(search, "generate"))
generate = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
loader.exec_module(generate)
out = open(sys.stdout.fileno(), "w", encoding="utf-8", closefd=False)
for line in open(os.path.join(search, "words.inc"), encoding="utf-8"):
    row = re.match(r'\{"((?:[^"\\]|\\.)*)",', line)
    if row:
        word = re.sub(r"\\(.)", r"\1", row.group(1))
        out.write("%s\t%s\n" % (word, generate.stem(word)))
