"""The shortcode names of tests/data/rows.txt, for the tests that run the executable."""
import os

ROWS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "rows.txt")


def names():
    """Every name, in the tool's order: ascending byte order."""
    with open(ROWS) as f:
        return sorted((line.split()[0] for line in f if not line.startswith("#")), key=str.encode)
