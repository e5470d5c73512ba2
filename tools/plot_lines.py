#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Draw what resample_lines makes of a directory's lines, as one PNG.

Runs `resample_lines --check --points` in DIR and draws
  - a map view (x, y) of every block's samples, with the resampled position
    (x and y of the block's first row, shared by all 300 resampled points)
    marked, one colour per block;
  - a depth view per block: the samples' z extent (min .. max of the sample
    z) beside the resampled range z1 .. z1 + 59.8, so that a deviated line, a
    short or split block, or samples the 300 points do not reach stand out;
  - the findings of the check, their blocks marked red in both views, and
    each finding's text listed whole below them (wrapped; the figure grows
    to hold them).

The depth axis keeps to the depths of the blocks: a depth far beyond the
others (one z of 1.5e25 that the 300 points then carry) is drawn as an
arrow at the axis's edge with its value instead of flattening every other
block; a long block whose rows climb there step by step is drawn whole.
The samples are drawn above the markers of the resampled positions and of
the findings.

A block of 0 rows is drawn as what the run writes for it: 300 points that
repeat the first row of the last block before it that had rows (the run's
arrays still hold it), or x = y = z1 = 0 when no block before it had rows.
A record that ended such a block after one or two numbers (`1 2 abc`) has
already put them in place of x and y: the picture does not show that.

Exit status 2 of the check (findings) is drawn like 0. Any other status is
the run's own failure, and its report is passed on to standard error: when
the check printed blocks before it (a file that ends before the eleventh
block, an output the run cannot write), those are drawn, the missing blocks
marked; when it printed none (no input), nothing is drawn.

Ends with status 0 when the picture is written (its name on standard
output), 1 when nothing is drawn (a line on standard error says why).
The picture is written to a new file beside its name and renamed into
place when whole; a symbolic link, FIFO, device or directory standing at
the name is refused before the check runs, and nothing is written.

Needs Debian's python3-matplotlib (hence /usr/bin/python3 in the first line).
"""

import argparse
import math
import os
import secrets
import stat
import subprocess
import sys
import textwrap

INPUT_NAME = "extract_lines_forvelocity.dat"
BLOCK_COUNT = 11
RESAMPLED_POINTS = 300
Z_STEP = 0.2
FIGURE_INCHES = (18.0, 11.0)
FIGURE_DPI = 100
MAX_LISTED_FINDINGS = 14
# Finding texts are wrapped, never cut, to this many characters a line; the
# figure grows by a line's height for every line past FINDING_LINES_FITTING.
FINDING_TEXT_WIDTH = 84
FINDING_LINES_FITTING = 17
FINDING_LINE_INCHES = 0.165
# A depth more than this many interquartile ranges beyond the quartiles of
# all the depths drawn is an outlier: it is marked at the edge of the depth
# axis, which keeps to the other depths.
OUTLIER_RANGES = 4.0
FINDING_COLOUR = "#d62728"
NOTE_COLOUR = "#1f4e79"
NOTES_HEADING = "(unusual, but the output is what the file says)"
MISSING_COLOUR = "#7f7f7f"
UNITS = "the input's units"
# A block whose rows end early or are split: the rest of its rows is read as
# the next block, and each later block holds the rows of the one before.
SHIFTING_KINDS = ("row_ends_block", "row_limit")
# The errors by which a shift shows: a block too few, rows after the eleventh,
# a header's count that does not match, a block cut short.
SHIFT_SHOWN_BY = ("missing_blocks", "unread_rows", "row_count", "short_block",
                  "header_reads_as_row")


class CheckFailed(Exception):
    """The check could not give a table to draw."""


class Block:
    def __init__(self, number, record, rows, first_z, last_z, ended_by, header):
        self.number = number
        self.record = record
        self.rows = rows
        self.first_z = first_z
        self.last_z = last_z
        self.ended_by = ended_by
        self.header = header
        self.points = []  # (x, y, z) of every row, in order
        self.findings = []
        # The x, y and z1 of the 300 resampled points: row 1, or for a block
        # of 0 rows what the arrays still hold (see held_rows).
        self.resampled_from = None
        self.copied_block = None  # for 0 rows: the block whose row 1 it repeats


class Finding:
    def __init__(self, block, record, kind, detail, note=False):
        self.block = block    # block number, or None
        self.record = record  # record number as text, or "-"
        self.kind = kind
        self.detail = detail
        # A note: unusual, but the output is what the file says. It marks no
        # block; the findings (errors) do.
        self.note = note


def number(text):
    """A value of the check's table: shortest round-trip decimal, inf, nan or '-'."""
    if text == "-":
        return None
    return float(text)


def parse_check(text):
    """Blocks and findings from the tab-separated lines of --check --points."""
    blocks = []
    by_number = {}
    findings = []
    for line_number, line in enumerate(text.splitlines(), start=1):
        if not line or line.startswith("#"):
            continue
        fields = line.split("\t")
        kind = fields[0]
        try:
            if kind == "block":
                fields = line.split("\t", 7)
                block = Block(int(fields[1]), int(fields[2]), int(fields[3]),
                              number(fields[4]), number(fields[5]), fields[6],
                              fields[7] if len(fields) > 7 else "")
                blocks.append(block)
                by_number[block.number] = block
            elif kind == "point":
                block = by_number[int(fields[1])]
                block.points.append((float(fields[3]), float(fields[4]), float(fields[5])))
            elif kind in ("finding", "note"):
                fields = line.split("\t", 4)
                block_number = None if fields[1] == "-" else int(fields[1])
                finding = Finding(block_number, fields[2], fields[3],
                                  fields[4] if len(fields) > 4 else "", note=kind == "note")
                findings.append(finding)
                if block_number in by_number and not finding.note:
                    by_number[block_number].findings.append(finding)
            # Other kinds of line are not drawn.
        except (IndexError, KeyError, ValueError) as error:
            raise CheckFailed(f"line {line_number} of the check output does not read: "
                              f"{line!r} ({error})") from None
    return blocks, findings


def run_check(program, directory):
    """Runs the check in `directory`; returns its standard output and status.

    The check's standard error (the run's failure report, if any) is passed on.
    """
    try:
        completed = subprocess.run([program, "--check", "--points"], cwd=directory,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, check=False)
    except OSError as error:
        raise CheckFailed(f"cannot run {program}: {error.strerror}") from None
    sys.stderr.buffer.write(completed.stderr)
    sys.stderr.flush()
    status = completed.returncode
    if status < 0:
        raise CheckFailed(f"{program} --check was killed by signal {-status} in {directory}")
    # Headers and details are the file's own bytes: any encoding, or cut in
    # the middle of a character.
    return completed.stdout.decode("utf-8", errors="replace"), status


def held_rows(blocks):
    """Sets what each block's 300 points are made of.

    The run keeps the rows in arrays it never clears: a block of 0 rows
    writes whatever row 1 of the arrays holds, the first row of the last
    block that had rows, or zeros before any.
    """
    held, source = (0.0, 0.0, 0.0), None
    for block in blocks:
        if block.points:
            held, source = block.points[0], block.number
        block.resampled_from = held
        block.copied_block = source if block.rows == 0 else None


def missing_blocks(blocks):
    """Numbers of the blocks the input ends before."""
    last = max([b.number for b in blocks] + [0])
    return list(range(last + 1, BLOCK_COUNT + 1))


def require_matplotlib():
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot  # noqa: F401  (the drawing needs all of it)
    except ImportError as error:
        raise CheckFailed(
            f"{sys.executable} cannot import {error.name or 'matplotlib'}: install Debian's "
            "python3-matplotlib and run the script with /usr/bin/python3") from None


def check_directory(directory):
    if not os.path.exists(directory):
        raise CheckFailed(f"no such directory: {directory}")
    if not os.path.isdir(directory):
        raise CheckFailed(f"not a directory: {directory}")


def plain(text):
    """Text that matplotlib draws as it is (a dollar sign would start math)."""
    return text.replace("$", r"\$")


def shorten(text, width):
    return text if len(text) <= width else text[:width - 1] + "\u2026"


def copies_zeros(block):
    """A block of 0 rows before any block with rows: its points are at 0, 0, 0
    and z from 0, drawn as text only (they would stretch both views)."""
    return block.rows == 0 and block.copied_block is None


def resampled_range(block):
    """z1 and z1 + 59.8 of the block's 300 points, or None when not drawn."""
    if copies_zeros(block):
        return None
    if block.resampled_from is not None:
        z1 = block.resampled_from[2]
    elif block.first_z is not None:
        z1 = block.first_z
    else:
        return None
    return z1, (RESAMPLED_POINTS - 1) * Z_STEP + z1


def sample_z(block):
    """The z of every sample, or the first and last z when no points came."""
    if block.points:
        return [p[2] for p in block.points]
    return [z for z in (block.first_z, block.last_z) if z is not None]


def finite(values):
    return [v for v in values if math.isfinite(v)]


def covered_share(block):
    """Share of the samples' z extent that the 300 points reach, or None."""
    zs = finite(sample_z(block))
    reach = resampled_range(block)
    if len(zs) < 2 or reach is None or not all(map(math.isfinite, reach)):
        return None
    low, high = min(zs), max(zs)
    if high == low:
        return None
    overlap = min(high, reach[1]) - max(low, reach[0])
    return max(0.0, overlap) / (high - low)


def errors(findings):
    return [f for f in findings if not f.note]


def shifting_findings(findings):
    """Findings after which every later block is read from the wrong records: a
    block that ends at a record meant as a row is a note, as the output is what
    the file says, until an error shows that the blocks after it shifted."""
    shifted = any(f.kind in SHIFT_SHOWN_BY for f in errors(findings))
    return [f for f in findings if f.kind in SHIFTING_KINDS and f.block is not None
            and (not f.note or shifted)]


def block_colours(count):
    import matplotlib
    palette = list(matplotlib.colormaps["tab10"].colors) + ["#1a1a6e", "#7a5c00", "#006d5b"]
    return [palette[i % len(palette)] for i in range(count)]


def block_label(block):
    rows = f"{block.rows} {'row' if block.rows == 1 else 'rows'}"
    label = f"{block.number}  {plain(shorten(block.header, 34))}  ({rows})"
    if block.rows == 0:
        label += " - its points: " + (f"block {block.copied_block}'s row 1"
                                      if block.copied_block is not None else "zeros")
    return label


def copied_what(block):
    if block.copied_block is None:
        return "x = y = 0, z from 0 (no block before it had rows)"
    return f"copy of block {block.copied_block}'s row 1"


def draw_map(axes, blocks, colours, missing):
    import matplotlib.ticker as ticker
    drawn = False
    for block, colour in zip(blocks, colours):
        label = block_label(block)
        points = [(x, y) for x, y, _ in block.points if math.isfinite(x) and math.isfinite(y)]
        x1, y1, _ = block.resampled_from
        flagged = bool(block.findings)
        if points:
            # The samples above the position marker, which sits on row 1.
            axes.plot([p[0] for p in points], [p[1] for p in points], color=colour,
                      marker=".", markersize=4, linewidth=1.2, label=label, zorder=7)
        else:
            axes.plot([], [], color=colour, marker="o", markerfacecolor="none",
                      linestyle="none", label=label)
        if copies_zeros(block) or not (math.isfinite(x1) and math.isfinite(y1)):
            continue
        if block.rows == 0:
            # Same place as the row it repeats: a ring around that marker.
            axes.plot([x1], [y1], marker="o", markersize=17, markerfacecolor="none",
                      markeredgecolor=colour, markeredgewidth=2.2, linestyle="none", zorder=3)
        else:
            axes.plot([x1], [y1], marker="X", markersize=11, color=colour,
                      markeredgecolor=FINDING_COLOUR if flagged else "black",
                      markeredgewidth=1.6 if flagged else 0.8, linestyle="none", zorder=3)
        if flagged:
            axes.plot([x1], [y1], marker="o", markersize=24, markerfacecolor="none",
                      markeredgecolor=FINDING_COLOUR, markeredgewidth=2, linestyle="none",
                      zorder=3)
        # Alternate sides, so that the label of a block split off at the
        # same place stays readable; a copy's label goes below its ring.
        text = f"{block.number}!" if flagged else str(block.number)
        if block.rows == 0:
            # Opposite the label of the block it repeats, which sits here too.
            text += f" = {block.copied_block}"
            odd = block.copied_block % 2 == 1
            offset = (-12, -12) if odd else (12, 10)
            ha, va = ("right", "top") if odd else ("left", "bottom")
        elif block.number % 2 == 1:
            offset, ha, va = (8, 7), "left", "bottom"
        else:
            offset, ha, va = (-8, -9), "right", "top"
        axes.annotate(text, (x1, y1), xytext=offset, textcoords="offset points", ha=ha,
                      va=va, fontsize=10, fontweight="bold",
                      color=FINDING_COLOUR if flagged else "black", zorder=5)
        drawn = True
    if missing:
        axes.plot([], [], color=MISSING_COLOUR, marker="$?$", linestyle="none",
                  label=f"{missing_span(missing)}  not in the file")
    axes.set_title("map view: samples (dots), resampled position (X = x, y of row 1)")
    axes.set_xlabel(f"x ({UNITS})")
    axes.set_ylabel(f"y ({UNITS})")
    if drawn:
        axes.set_aspect("equal", adjustable="datalim")
        axes.margins(0.05)
    for axis in (axes.xaxis, axes.yaxis):
        formatter = ticker.ScalarFormatter(useOffset=False)
        formatter.set_scientific(False)
        axis.set_major_formatter(formatter)
    axes.tick_params(axis="x", labelrotation=30)
    axes.grid(True, linewidth=0.4, alpha=0.5)


def missing_span(missing):
    if len(missing) == 1:
        return f"block {missing[0]}"
    return f"blocks {missing[0]}\u2013{missing[-1]}"


def depth_values(blocks):
    """The ends of every depth range the views draw, the samples' z and the
    300 points' z, two per range: each block weighs the same, however many
    rows it has."""
    values = []
    for block in blocks:
        zs = finite(sample_z(block))
        if zs:
            values += [min(zs), max(zs)]
        reach = resampled_range(block)
        if reach is not None:
            values += finite(reach)
    return values


def quartiles(values):
    ordered = sorted(values)

    def at(share):
        position = share * (len(ordered) - 1)
        low = math.floor(position)
        high = min(low + 1, len(ordered) - 1)
        return ordered[low] + (ordered[high] - ordered[low]) * (position - low)
    return at(0.25), at(0.75)


def depth_span(ends, values):
    """The lowest and highest depth that are not outliers, or None.

    ENDS, two per drawn range, set the quartiles, so that a block of many
    rows weighs no more than one of few; VALUES are every depth drawn. A
    depth beyond OUTLIER_RANGES interquartile ranges of the quartiles stays
    on the axis while the depths lead to it in steps no wider than the
    span kept so far (a long block's rows climb there); past the first gap
    wider than that, it and everything farther is an outlier.
    """
    if not values:
        return None
    q1, q3 = quartiles(ends)
    reach = (q3 - q1) * OUTLIER_RANGES
    if reach <= 0:
        return min(values), max(values)
    kept = [v for v in values if q1 - reach <= v <= q3 + reach] or values
    low, high = min(kept), max(kept)
    step = max(high - low, reach)
    for v in sorted(v for v in values if v > high):
        if v - high > step:
            break
        high = v
    for v in sorted((v for v in values if v < low), reverse=True):
        if low - v > step:
            break
        low = v
    return low, high


def depth_limits(blocks, room_below):
    values = []
    for block in blocks:
        values += finite(sample_z(block))
        reach = resampled_range(block)
        if reach is not None:
            values += finite(reach)
    span = depth_span(depth_values(blocks), values)
    if span is None:
        return None
    low, high = span
    pad = (high - low) * 0.03 or 1.0
    # The band that marks shifted blocks takes the lowest 4.5 % of the axes.
    below = (high - low) * 0.08 if room_below else 0.0
    return low - pad - below, high + pad


def mark_offset_outliers(axes, blocks, colours):
    """Samples whose z is beyond the shared depth axis, as arrows at its edge."""
    bottom, top = axes.get_ylim()
    for block, colour in zip(blocks, colours):
        if not block.points:
            continue
        x1, y1 = block.points[0][0], block.points[0][1]
        for x, y, z in block.points:
            d = math.hypot(x - x1, y - y1)
            if not (math.isfinite(d) and math.isfinite(z)) or bottom <= z <= top:
                continue
            share = 0.985 if z > top else 0.015
            axes.plot([d], [bottom + (top - bottom) * share], marker="^" if z > top else "v",
                      markersize=11, color=colour, markeredgecolor=FINDING_COLOUR,
                      markeredgewidth=1.5, linestyle="none", zorder=8, clip_on=False)


def mark_outliers(axes, blocks, colours):
    """A depth beyond the axis: an arrow at the edge in its block's column,
    with its value, so that one wild z does not flatten every other block."""
    bottom, top = axes.get_ylim()
    for block, colour in zip(blocks, colours):
        values = finite(sample_z(block))
        reach = resampled_range(block)
        if reach is not None:
            values += finite(reach)
        above = [v for v in values if v > top]
        below = [v for v in values if v < bottom]
        for beyond, edge, marker, va, share in ((above, top, "^", "top", 0.985),
                                                (below, bottom, "v", "bottom", 0.015)):
            if not beyond:
                continue
            farthest = max(beyond) if edge == top else min(beyond)
            y = bottom + (top - bottom) * share
            axes.plot([block.number], [y], marker=marker, markersize=12, color=colour,
                      markeredgecolor=FINDING_COLOUR, markeredgewidth=1.5, linestyle="none",
                      zorder=6, clip_on=False)
            axes.annotate(f"outlier\nz = {farthest:.6g}", (block.number, y),
                          xytext=(9, 0), textcoords="offset points", ha="left",
                          va=va, fontsize=8, fontweight="bold", color=FINDING_COLOUR,
                          zorder=6, bbox=dict(facecolor="white", alpha=0.9, edgecolor="none",
                                              pad=1.0))


def draw_depth(axes, blocks, colours, findings, missing):
    from matplotlib.patches import Rectangle
    limits = depth_limits(blocks, bool(shifting_findings(findings)))
    if limits is not None:
        axes.set_ylim(*limits)
    bottom, top = axes.get_ylim()

    notes = []
    for block, colour in zip(blocks, colours):
        b = block.number
        if block.findings:
            axes.axvspan(b - 0.5, b + 0.5, color=FINDING_COLOUR, alpha=0.10, linewidth=0)
        zs = finite(sample_z(block))
        if zs:
            low, high = min(zs), max(zs)
            axes.add_patch(Rectangle((b - 0.38, low), 0.34, max(high - low, 0.0),
                                     facecolor=colour, alpha=0.30, edgecolor=colour))
            axes.hlines(zs, b - 0.38, b - 0.04, color=colour, linewidth=0.8, zorder=7)
        reach = resampled_range(block)
        if reach is not None and all(map(math.isfinite, reach)):
            copy = block.rows == 0
            axes.add_patch(Rectangle((b + 0.04, reach[0]), 0.34, reach[1] - reach[0],
                                     facecolor="white" if copy else colour,
                                     edgecolor=colour if copy else "black",
                                     hatch="xxx" if copy else None,
                                     linewidth=1.4 if copy else 0.8))
        note = [f"{block.rows}"]
        share = covered_share(block)
        if share is not None:
            note.append(f"{share:.0%}")
        if block.ended_by == "row_limit":
            note.append("split")
        notes.append("\n".join(note))
        if block.rows == 0:
            axes.text(b - 0.21, (bottom + top) / 2, f"0 rows: {copied_what(block)}",
                      rotation=90, ha="center", va="center", color=FINDING_COLOUR,
                      fontsize=9, fontweight="bold",
                      bbox=dict(facecolor="white", alpha=0.85, edgecolor="none", pad=1.5))
        if block.findings:
            kinds = sorted({f.kind for f in block.findings})
            axes.text(b, bottom + (top - bottom) * 0.06, "\n".join(kinds), rotation=90,
                      ha="center", va="bottom",
                      fontsize=8, color=FINDING_COLOUR, zorder=5,
                      bbox=dict(facecolor="white", alpha=0.85, edgecolor="none", pad=1.5))
    for b in missing:
        axes.axvspan(b - 0.5, b + 0.5, facecolor="none", edgecolor=MISSING_COLOUR,
                     hatch="//", linewidth=0, alpha=0.6)
    if missing:
        axes.text((missing[0] + missing[-1]) / 2, (bottom + top) / 2,
                  f"{missing_span(missing)}: not in the file", rotation=90, ha="center",
                  va="center", fontsize=11, fontweight="bold", color=FINDING_COLOUR,
                  bbox=dict(facecolor="white", alpha=0.9, edgecolor="none", pad=2))

    last = max([b.number for b in blocks] + [1])
    for index, finding in enumerate(shifting_findings(findings)):
        if finding.block >= last:
            continue
        axes.axvspan(finding.block + 0.5, last + 0.5, ymax=0.045, facecolor="none",
                     edgecolor=FINDING_COLOUR, hatch="///", linewidth=0)
        axes.text(last + 0.45, bottom + (top - bottom) * (0.0225 + 0.035 * index),
                  f"blocks {finding.block + 1}\u2013{last} shifted by one "
                  f"(block {finding.block}'s rows go on in {finding.block + 1})",
                  ha="right", va="center", fontsize=8.5, fontweight="bold",
                  color=FINDING_COLOUR, zorder=5,
                  bbox=dict(facecolor="white", alpha=0.9, edgecolor="none", pad=1.5))
    axes.set_xlim(0.4, max(last, BLOCK_COUNT if missing else last) + 0.6)
    numbers = [b.number for b in blocks] + missing
    axes.set_xticks(numbers)
    labels = axes.set_xticklabels([f"{b.number}!" if b.findings else str(b.number)
                                   for b in blocks] + [f"({b})" for b in missing])
    for label, block in zip(labels, blocks):
        if block.findings:
            label.set_color(FINDING_COLOUR)
            label.set_fontweight("bold")
    for label in labels[len(blocks):]:
        label.set_color(MISSING_COLOUR)
    # Rows read and the share reached, above the axes rather than over the
    # data, so that the limits can stay close to the values.
    upper = axes.secondary_xaxis("top")
    upper.set_xticks([b.number for b in blocks])
    upper.set_xticklabels(notes, fontsize=8.5)
    upper.tick_params(length=0, pad=2)
    for label, block in zip(upper.get_xticklabels(), blocks):
        if block.findings:
            label.set_color(FINDING_COLOUR)
    axes.set_xlabel("block (top: rows read, share of the samples' z the 300 points reach)")
    axes.tick_params(axis="y", labelleft=False)
    axes.set_title("depth view per block: the samples' z (left) and the 300 points\n"
                   f"z1 \u2026 z1 + {(RESAMPLED_POINTS - 1) * Z_STEP:.1f} (right)")
    axes.grid(True, axis="y", linewidth=0.4, alpha=0.5)


def findings_lines(findings):
    """The findings, each whole, wrapped to FINDING_TEXT_WIDTH characters; the
    notes after them, apart."""
    found = errors(findings)
    notes = [f for f in findings if f.note]
    lines = []
    if found:
        lines.append(f"{len(found)} finding{'s' if len(found) != 1 else ''}:")
        lines += listed_lines(found)
    elif not notes:
        lines.append("No findings: the run reads every block as its own line.")
    if notes:
        lines.append(f"{len(notes)} note{'s' if len(notes) != 1 else ''} {NOTES_HEADING}:")
        lines += listed_lines(notes)
    return lines


def listed_lines(findings):
    lines = []
    for finding in findings[:MAX_LISTED_FINDINGS]:
        where = []
        if finding.block is not None:
            where.append(f"block {finding.block}")
        if finding.record != "-":
            where.append(f"record {finding.record}")
        place = ", ".join(where) or "file"
        lines += textwrap.wrap(f"{place}: {finding.kind}: {finding.detail}",
                               width=FINDING_TEXT_WIDTH, initial_indent="  ",
                               subsequent_indent="      ", break_long_words=True,
                               break_on_hyphens=False)
    if len(findings) > MAX_LISTED_FINDINGS:
        lines.append(f"  ... and {len(findings) - MAX_LISTED_FINDINGS} more "
                     "(resample_lines --check lists them all)")
    return lines


def draw_offsets(axes, blocks, colours):
    """Horizontal distance of every sample from its block's resampled position."""
    for block, colour in zip(blocks, colours):
        if not block.points:
            continue
        x1, y1 = block.points[0][0], block.points[0][1]
        pairs = [(math.hypot(x - x1, y - y1), z) for x, y, z in block.points]
        pairs = [(d, z) for d, z in pairs if math.isfinite(d) and math.isfinite(z)]
        if not pairs:
            continue
        axes.plot([d for d, _ in pairs], [z for _, z in pairs], color=colour, marker=".",
                  markersize=4, linewidth=1.6 if block.findings else 1.1, zorder=7)
        last_d, last_z = pairs[-1]
        axes.annotate(f"{block.number}!" if block.findings else str(block.number),
                      (last_d, last_z), xytext=(4, 2), textcoords="offset points", fontsize=9,
                      fontweight="bold", color=FINDING_COLOUR if block.findings else "black")
    axes.axvline(0.0, color="black", linewidth=1.0)
    axes.set_xlim(left=0.0)
    axes.margins(x=0.04)
    axes.set_xlabel(f"horizontal distance from x1, y1 ({UNITS})")
    axes.set_ylabel(f"z ({UNITS})")
    axes.set_title("deviation: distance of each sample\nfrom its resampled position (0)")
    axes.grid(True, linewidth=0.4, alpha=0.5)


def verdict(blocks, findings, status, missing):
    count = len(errors(findings))
    found = f"{count} finding{'s' if count != 1 else ''}"
    notes = len(findings) - count
    if notes:
        found += f", {notes} note{'s' if notes != 1 else ''}"
    if status == 0:
        return f"{len(blocks)} blocks, no findings" + (
            f", {notes} note{'s' if notes != 1 else ''}" if notes else "")
    if status == 2:
        return f"{len(blocks)} blocks, {found} (check status 2)"
    read = f"{len(blocks)} of {BLOCK_COUNT} blocks" if missing else f"{len(blocks)} blocks"
    return (f"{read}, {found}; the run would fail with status {status} "
            "(its report is on standard error)")


def draw(blocks, findings, directory, status, output):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib.patches import Patch

    missing = missing_blocks(blocks)
    colours = block_colours(len(blocks))
    finding_lines = findings_lines(findings)
    # The findings below the views, each whole: more lines, a taller figure.
    extra = max(0, len(finding_lines) - FINDING_LINES_FITTING) * FINDING_LINE_INCHES
    width, height = FIGURE_INCHES
    lower = height * 1.2 / 4.5 + extra
    figure = plt.figure(figsize=(width, height + extra), dpi=FIGURE_DPI, layout="constrained")
    figure.get_layout_engine().set(w_pad=0.06, h_pad=0.06, wspace=0.03, hspace=0.03)
    grid = figure.add_gridspec(2, 3, width_ratios=[1.25, 0.75, 1.35],
                               height_ratios=[height + extra - lower, lower])
    map_axes = figure.add_subplot(grid[0, 0])
    offset_axes = figure.add_subplot(grid[0, 1])
    depth_axes = figure.add_subplot(grid[0, 2], sharey=offset_axes)
    legend_axes = figure.add_subplot(grid[1, 0])
    text_axes = figure.add_subplot(grid[1, 1:])

    draw_map(map_axes, blocks, colours, missing)
    draw_depth(depth_axes, blocks, colours, findings, missing)
    draw_offsets(offset_axes, blocks, colours)
    mark_outliers(depth_axes, blocks, colours)
    mark_offset_outliers(offset_axes, blocks, colours)

    handles, labels = map_axes.get_legend_handles_labels()
    legend_axes.axis("off")
    legend = legend_axes.legend(handles, labels, loc="upper left", fontsize=8.5,
                                title="block  header  (rows read)", title_fontsize=9,
                                alignment="left", frameon=False, borderaxespad=0)
    # Long headers must not take width from the views above.
    legend.set_in_layout(False)
    texts = legend.get_texts()
    for text, block in zip(texts, blocks):
        if block.findings:
            text.set_color(FINDING_COLOUR)
    for text in texts[len(blocks):]:
        text.set_color(FINDING_COLOUR)
    key = [
        Patch(facecolor="grey", alpha=0.3, edgecolor="grey",
              label="samples' z, a line each (depth view, left)"),
        Patch(facecolor="grey", edgecolor="black",
              label="the 300 resampled points (depth view, right)"),
    ]
    if any(b.rows == 0 for b in blocks):
        key.append(Patch(facecolor="white", edgecolor="grey", hatch="xxx",
                         label="the 300 points of a block of 0 rows (a copy)"))
    key += [
        Patch(facecolor=FINDING_COLOUR, alpha=0.10, label="block with findings"),
        Patch(facecolor="none", edgecolor=FINDING_COLOUR, hatch="///", linewidth=0,
              label="blocks read from the wrong records"),
    ]
    if missing:
        key.append(Patch(facecolor="none", edgecolor=MISSING_COLOUR, hatch="//", linewidth=0,
                         label="block not in the file"))
    text_axes.legend(handles=key, loc="upper right", fontsize=8.5, frameon=False,
                     borderaxespad=0)

    text_axes.axis("off")
    # The findings in the colour that marks their blocks, the notes below
    # them in another: they change nothing the run writes.
    split = next((i for i, line in enumerate(finding_lines) if NOTES_HEADING in line),
                 len(finding_lines))
    for lines, colour, skip in ((finding_lines[:split], FINDING_COLOUR if errors(findings)
                                 else "black", 0),
                                (finding_lines[split:], NOTE_COLOUR, split)):
        if lines:
            text_axes.text(0.0, 1.0, plain("\n" * skip + "\n".join(lines)), va="top",
                           ha="left", family="monospace", fontsize=9, color=colour,
                           transform=text_axes.transAxes)
    failed = status not in (0, 2)
    figure.suptitle(plain(f"{os.path.abspath(directory)}: "
                          f"{verdict(blocks, findings, status, missing)}"),
                    fontsize=13, color=FINDING_COLOUR if findings or failed else "black")
    write_safely(output, lambda stream: figure.savefig(stream, format="png", dpi=FIGURE_DPI))
    plt.close(figure)


def refuse_special(path):
    """Raises CheckFailed when something other than a regular file stands at path."""
    try:
        mode = os.lstat(path).st_mode
    except FileNotFoundError:
        return
    if stat.S_ISREG(mode):
        return
    what = ("a symbolic link" if stat.S_ISLNK(mode) else "a directory" if stat.S_ISDIR(mode)
            else "a FIFO" if stat.S_ISFIFO(mode) else "a socket" if stat.S_ISSOCK(mode)
            else "a device" if stat.S_ISCHR(mode) or stat.S_ISBLK(mode)
            else "not a regular file")
    raise CheckFailed(f"{path} is {what}, which is not written through")


def write_safely(path, write):
    """Calls write(stream) on a new file beside path, then renames it over path.

    The new file is created exclusively (O_EXCL, O_NOFOLLOW): it cannot be a
    name someone else made, nor a link. A reader of path sees the old picture
    or the whole new one; a link, FIFO or device put at path since it was
    looked at is replaced, never opened. The file gets the mode a new file
    gets (0666 less the umask). On any failure the new file is removed.
    """
    directory, name = os.path.split(path)
    temporary = os.path.join(directory, f".{name}.{secrets.token_hex(8)}")
    descriptor = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW
                         | os.O_CLOEXEC, 0o666)
    try:
        with os.fdopen(descriptor, "wb") as stream:
            write(stream)
            stream.flush()
            os.fsync(stream.fileno())
        os.rename(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="plot_lines.py",
        description="Runs `resample_lines --check --points` in DIR and draws its lines, "
                    "their resampled positions and ranges, and the check's findings as "
                    "one PNG.")
    parser.add_argument("directory", metavar="DIR",
                        help=f"directory that holds {INPUT_NAME}")
    parser.add_argument("--program", metavar="PATH", default="resample_lines",
                        help="the resample_lines to run (default: resample_lines on PATH)")
    parser.add_argument("-o", "--output", metavar="PNG",
                        help="picture to write (default: DIR/lines.png)")
    arguments = parser.parse_args(argv)
    output = arguments.output or os.path.join(arguments.directory, "lines.png")

    try:
        require_matplotlib()
        check_directory(arguments.directory)
        refuse_special(output)
        text, status = run_check(arguments.program, arguments.directory)
        blocks, findings = parse_check(text)
        if not blocks and status in (0, 2):
            raise CheckFailed(
                f"{arguments.program} --check --points printed no block lines in "
                f"{arguments.directory}: a program without --check runs the conversion "
                "instead (resample_lines 0.2.0 or newer is needed)")
        if not blocks:
            raise CheckFailed(f"{arguments.program} --check ended with status {status} "
                              f"in {arguments.directory} before reading any block")
        held_rows(blocks)
        draw(blocks, findings, arguments.directory, status, output)
    except CheckFailed as error:
        print(f"plot_lines.py: {error}; nothing drawn", file=sys.stderr)
        return 1
    except OSError as error:
        print(f"plot_lines.py: cannot write {output}: {error.strerror}", file=sys.stderr)
        return 1
    print(output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
