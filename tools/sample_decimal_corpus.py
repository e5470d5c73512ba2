#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Draws the committed sample of the parse-number-fxx decimal conversion corpus.

    /usr/bin/python3 tools/sample_decimal_corpus.py [CORPUS_DIR [SAMPLE_DIR]]

CORPUS_DIR is the corpus's parse-number-fxx directory (default:
$RESAMPLE_TESTDATA/parse-number-fxx); SAMPLE_DIR defaults to
tests/data/parse-number-fxx in this checkout. Every NAME.txt.xz of the corpus
gets a NAME.txt.xz in the sample holding chosen lines unchanged and in their
order; LICENSE is copied and README.md is written with the rules and the
counts. The draw has no randomness: the same corpus gives the same lines.
Reading the whole corpus takes a few minutes.
"""

import lzma
import os
import re
import shutil
import sys
from fractions import Fraction
from pathlib import Path

# Files of at most this many lines are kept whole; larger ones give
# SAMPLE_LINES lines, of which at most HARD_SHARE come from the hard-case
# categories and the rest are spread evenly over the file.
WHOLE_FILE_LINES = 4000
SAMPLE_LINES = 3000
HARD_SHARE = 2000

LONG_TEXT = 40          # characters of text
MANY_DIGITS = 19        # significant digits: more than a 64-bit integer holds
EXTREME_EXPONENT = 308  # written exponent, beyond the largest finite double's
THRESHOLD_FACTOR = 16   # how close to the overflow/underflow thresholds
TIE_BITS = 32           # distance to a rounding tie, 2^-TIE_BITS of an ulp

INFINITY_BITS = 0x7FF0000000000000
# The smallest value that rounds to infinity and the largest that rounds to
# zero: halfway past the largest finite double and halfway to the smallest
# subnormal.
OVERFLOW_THRESHOLD = Fraction(2**1024 - 2**970)
UNDERFLOW_THRESHOLD = Fraction(1, 2**1075)

CATEGORIES = {
    "long": f"text longer than {LONG_TEXT} characters",
    "digits": f"more than {MANY_DIGITS} significant digits (first nonzero digit to last digit)",
    "exponent": f"written exponent beyond ±{EXTREME_EXPONENT}, or a nonzero value below 1e-324 "
                "or from 1e309 up",
    "subnormal": "binary64 result subnormal",
    "threshold": f"value within a factor {THRESHOLD_FACTOR} of the overflow threshold "
                 "(2^1024 − 2^970) or the underflow threshold (2^-1075)",
    "tie": f"value within 2^-{TIE_BITS} ulp of the halfway point between two adjacent "
           "doubles, exact ties and the two thresholds included",
}

TEXT_FORM = re.compile(r"(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d*))?")


def decimal_value(text):
    """(significand, exponent, magnitude, written exponent) of the text, whose
    value is significand * 10**exponent and lies in [10**magnitude,
    10**(magnitude + 1)); magnitude is None for zero. None for other forms."""
    match = TEXT_FORM.fullmatch(text)
    if match is None or not (match.group(1) or match.group(2)):
        return None
    whole, fraction = match.group(1), match.group(2) or ""
    written = match.group(3)
    written = int(written) if written not in (None, "", "+", "-") else 0
    digits = (whole + fraction).lstrip("0")
    exponent = written - len(fraction)
    if not digits:
        return 0, exponent, None, written, 0
    return int(digits), exponent, exponent + len(digits) - 1, written, len(digits)


def distance_to_tie(value, bits):
    """Distance of the exact value from the nearest rounding boundary around
    the listed binary64 result, in ulps of that result."""
    if bits == 0:
        return abs(UNDERFLOW_THRESHOLD - value) * 2**1074
    if bits == INFINITY_BITS:
        return abs(value - OVERFLOW_THRESHOLD) / 2**971
    biased, fraction = bits >> 52, bits & (2**52 - 1)
    if biased == 0:
        significand, scale = fraction, -1074
    else:
        significand, scale = fraction | 2**52, biased - 1075
    ulp = Fraction(2) ** scale
    result = significand * ulp
    # Below a power of two the next double down is half an ulp away.
    below = ulp / 4 if fraction == 0 and biased > 1 else ulp / 2
    return min(abs(value - (result - below)), abs(result + ulp / 2 - value)) / ulp


def categories_of(line):
    text = line[31:]
    bits = int(line[14:30], 16)
    found = set()
    if len(text) > LONG_TEXT:
        found.add("long")
    if (bits >> 52) == 0 and bits != 0:
        found.add("subnormal")
    parsed = decimal_value(text)
    if parsed is None:
        return found
    significand, exponent, magnitude, written, digit_count = parsed
    if digit_count > MANY_DIGITS:
        found.add("digits")
    if abs(written) > EXTREME_EXPONENT or (
            magnitude is not None and not -324 <= magnitude <= 308):
        found.add("exponent")
    # Exact arithmetic only where a boundary can be near: far outside the
    # double range nothing is.
    if magnitude is None or not -340 <= magnitude <= 320:
        return found
    value = significand * Fraction(10) ** exponent
    for threshold in (OVERFLOW_THRESHOLD, UNDERFLOW_THRESHOLD):
        if threshold / THRESHOLD_FACTOR <= value <= threshold * THRESHOLD_FACTOR:
            found.add("threshold")
    if distance_to_tie(value, bits) * 2**TIE_BITS <= 1:
        found.add("tie")
    return found


def evenly(items, count):
    """`count` of `items` at even steps through them, in their order."""
    if count >= len(items):
        return list(items)
    return [items[(2 * i + 1) * len(items) // (2 * count)] for i in range(count)]


def choose(lines):
    """Indices of the lines to keep, and per category (size, lines taken)."""
    members = {name: [] for name in CATEGORIES}
    for index, line in enumerate(lines):
        for name in categories_of(line):
            members[name].append(index)
    if len(lines) <= WHOLE_FILE_LINES:
        return list(range(len(lines))), members, members
    taken = {name: [] for name in CATEGORIES}
    # Each category gets an equal share of the hard-case lines; a smaller one
    # is taken whole and what it leaves goes to the larger ones.
    chosen = set()
    remaining = HARD_SHARE
    ordered = sorted((name for name in CATEGORIES if members[name]),
                     key=lambda name: len(members[name]))
    for position, name in enumerate(ordered):
        share = remaining // (len(ordered) - position)
        taken[name] = evenly(members[name], share)
        remaining -= len(taken[name])
        chosen.update(taken[name])
    rest = [index for index in range(len(lines)) if index not in chosen]
    chosen.update(evenly(rest, SAMPLE_LINES - len(chosen)))
    return sorted(chosen), members, taken


README_HEAD = """\
# Decimal conversion corpus sample

A sample of the parse-number-fxx test data: decimal texts beside their
correctly rounded binary16, binary32 and binary64 bits. Every test run
checks every line here (`tests/records/decimal_corpus_test.cpp`); the whole
corpus, about 4.2 million lines, is the opt-in test labelled `corpus` (see
`docs/HACKING.md`).

This file is written by `tools/sample_decimal_corpus.py`; redraw the sample
rather than edit it.

## Origin and license

- Source: the parse-number-fxx test data by Nigel Tao,
  https://github.com/nigeltao/parse-number-fxx-test-data (copyright
  "The ParseNumberFxxTestData Authors"; AUTHORS file: Google Inc.), upstream
  commit 55d79b184b7d8fac2e143e89dc19b766ec4e54b8 (2022-04-13), files
  `data/*.txt`.
- License: Apache License 2.0; `LICENSE` is the upstream file, unchanged.
- Changes: each `NAME.txt.xz` here holds a subset of the lines of upstream
  `data/NAME.txt`, each line unchanged and in its upstream order, compressed
  with xz. The copy sampled lacks two upstream files,
  `remyoudompheng-fptest-1.txt` and `ibm-fpgen.txt`.

## Line format

    3C00 3F800000 3FF0000000000000 1

Columns (0-based byte offsets): `[0,4)` binary16 bits, `[5,13)` binary32
bits, `[14,30)` binary64 bits (upper-case hexadecimal, round half to even),
`[31,EOL)` the decimal text. Overflowing texts list infinity and
underflowing ones +0. Lines end in `\\n`.

## How the lines were chosen

Files of at most {whole} lines are kept whole. From each larger file
{sample} lines are kept:

1. Hard cases, at most {hard} lines. A line is a hard case when it falls in
   one or more of these categories:
{categories}
   Each non-empty category gets an equal share of the {hard}; a category
   smaller than its share is taken whole and its unused share is split among
   the larger ones. Within a category the lines are taken at even steps
   through the file (whose lines are sorted, so the steps spread over the
   range of values). A line can serve several categories.
2. The rest: the lines not yet taken, at even steps through the file, up to
   {sample} in all.

The draw uses no randomness: the same corpus gives the same sample.

| file | corpus lines | sample lines | {header} |
| --- | ---: | ---: | {align} |
{rows}

Each category column reads "lines taken / lines of the category in the
corpus file".

## Redrawing

    /usr/bin/python3 tools/sample_decimal_corpus.py "$RESAMPLE_TESTDATA/parse-number-fxx"

reads every line of the corpus (a few minutes) and rewrites this directory.
"""


def main(argv):
    if len(argv) > 3:
        sys.exit(__doc__)
    if len(argv) > 1:
        corpus = Path(argv[1])
    elif "RESAMPLE_TESTDATA" in os.environ:
        corpus = Path(os.environ["RESAMPLE_TESTDATA"]) / "parse-number-fxx"
    else:
        sys.exit("give the corpus directory or set RESAMPLE_TESTDATA\n" + __doc__)
    sample = (Path(argv[2]) if len(argv) > 2 else
              Path(__file__).resolve().parent.parent / "tests" / "data" / "parse-number-fxx")
    files = sorted(corpus.glob("*.txt.xz"))
    if not files:
        sys.exit(f"{corpus}: no *.txt.xz corpus files")
    sample.mkdir(parents=True, exist_ok=True)
    rows = []
    for path in files:
        with lzma.open(path, "rt", encoding="ascii", newline="\n") as source:
            lines = source.read().split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        chosen, members, taken = choose(lines)
        with lzma.open(sample / path.name, "wt", encoding="ascii", newline="\n",
                       preset=9) as target:
            for index in chosen:
                target.write(lines[index] + "\n")
        cells = [f"{len(taken[name])} / {len(members[name])}" for name in CATEGORIES]
        rows.append(f"| {path.name} | {len(lines)} | {len(chosen)} | " + " | ".join(cells) + " |")
        print(f"{path.name}: {len(chosen)} of {len(lines)} lines", file=sys.stderr)
    shutil.copyfile(corpus / "LICENSE", sample / "LICENSE")
    readme = README_HEAD.format(
        whole=f"{WHOLE_FILE_LINES:,}", sample=f"{SAMPLE_LINES:,}", hard=f"{HARD_SHARE:,}",
        categories="\n".join(f"   - {name}: {text}" for name, text in CATEGORIES.items()),
        header=" | ".join(CATEGORIES), align=" | ".join("---:" for _ in CATEGORIES),
        rows="\n".join(rows))
    (sample / "README.md").write_text(readme, encoding="utf-8")


if __name__ == "__main__":
    main(sys.argv)
