# SPDX-License-Identifier: Apache-2.0
"""tools/plot_lines.py run with the built resample_lines.

Usage: plot_lines_test.py PROGRAM SOURCE_DIR

Each case runs the script on a directory in a temporary place:
  - the bundled example, the example with a row `1;2;3` that ends block 4
    early, one with a block of 0 rows, and one that ends after five blocks
    (the run: 24) must each give a PNG of the script's figure size in which
    every block's colour and the findings' red are drawn, and leave the
    directory as it was but for the picture; the run's report is passed on;
  - what the script takes as the 300 points of each block (a block of 0 rows
    repeats an earlier block's row 1) must be what the conversion writes;
  - one wild z (1.5e25) does not stretch the depth axis, which keeps to
    the other depths, while a long block's rows that climb far are drawn;
    the findings are listed whole, wrapped, never cut;
  - a directory without input (29), an empty input (24, no block read), a
    directory that does not exist and a Python without matplotlib end the
    script with status 1, a line that says why, and no PNG.
"""

import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

PROGRAM = os.path.abspath(sys.argv[1])
SOURCE = os.path.abspath(sys.argv[2])
SCRIPT = os.path.join(SOURCE, "tools", "plot_lines.py")
EXAMPLE = os.path.join(SOURCE, "examples", "extract_lines_forvelocity.dat")
INPUT = "extract_lines_forvelocity.dat"
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def load_script():
    spec = importlib.util.spec_from_file_location("plot_lines", SCRIPT)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


plot_lines = load_script()


def example_records():
    with open(EXAMPLE, "rb") as f:
        return f.read().split(b"\n")


def write_input(directory, records):
    with open(os.path.join(directory, INPUT), "wb") as f:
        f.write(b"\n".join(records))


def with_row_ending_block_4(records):
    header = records.index(b'ZONE T="line 4", I=40, F=POINT')
    return records[:header + 11] + [b"1;2;3"] + records[header + 11:]


def first_blocks(records, count):
    headers = [i for i, r in enumerate(records) if r.startswith(b"ZONE")]
    return records[:headers[count]]


def without_rows(records, *blocks):
    """The records with the rows of the given blocks (1 to 11) left out."""
    kept, block = [], 0
    for record in records:
        if record.startswith(b"ZONE"):
            block += 1
        elif block in blocks:
            continue
        kept.append(record)
    return kept


def resampled_starts(output):
    """x, y and z of the first resampled record after each block header."""
    records = output.split(b"\n")
    starts = []
    for index in range(2, len(records), 301):
        if index + 1 < len(records):
            starts.append(tuple(float(v) for v in records[index + 1].split()))
    return starts


def hex_to_rgb(colour):
    import matplotlib.colors
    return tuple(round(c * 255) for c in matplotlib.colors.to_rgb(colour))


class PlotLines(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="plot_lines_test.")
        self.addCleanup(shutil.rmtree, self.work)

    def run_script(self, directory, *extra):
        return subprocess.run([SCRIPT, directory, "--program", PROGRAM, *extra],
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              check=False)

    def assert_picture(self, path, block_count):
        import matplotlib.image
        with open(path, "rb") as f:
            data = f.read()
        self.assertEqual(data[:8], PNG_SIGNATURE, f"{path} is not a PNG")
        self.assertGreater(len(data), 50_000, "too small for a drawn figure")
        self.assertLess(len(data), 5_000_000)
        image = matplotlib.image.imread(path)
        width, height = (round(v * plot_lines.FIGURE_DPI) for v in plot_lines.FIGURE_INCHES)
        self.assertEqual(image.shape[:2], (height, width))
        import numpy
        rgb = (image[..., :3] * 255).round().astype(numpy.uint8).reshape(-1, 3)
        pixels = {tuple(int(c) for c in p) for p in numpy.unique(rgb, axis=0)}
        for colour in plot_lines.block_colours(block_count):
            self.assertIn(hex_to_rgb(colour), pixels, f"block colour {colour} not drawn")
        self.assertIn(hex_to_rgb(plot_lines.FINDING_COLOUR), pixels, "findings not marked")

    def test_pictures(self):
        records = example_records()
        cases = [
            # name, input, -o, blocks drawn, text in the passed-on report
            ("example", records, None, 11, ""),
            ("row ends block 4", with_row_ending_block_4(records), "elsewhere.png", 11, ""),
            ("block 5 without rows", without_rows(records, 5), None, 11, ""),
            ("five blocks", first_blocks(records, 5), None, 5, "severe (24)"),
        ]
        for name, content, output, block_count, report in cases:
            with self.subTest(name):
                directory = os.path.join(self.work, name.replace("/", " "))
                os.mkdir(directory)
                write_input(directory, content)
                extra = ["-o", os.path.join(self.work, output)] if output else []
                result = self.run_script(directory, *extra)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(report, result.stderr)
                picture = os.path.join(self.work, output) if output else \
                    os.path.join(directory, "lines.png")
                self.assertEqual(result.stdout.strip(), picture)
                self.assert_picture(picture, block_count)
                left = {INPUT} if output else {INPUT, "lines.png"}
                self.assertEqual(set(os.listdir(directory)), left,
                                 "the check must not write in the directory")
                with open(os.path.join(directory, INPUT), "rb") as f:
                    self.assertEqual(f.read(), b"\n".join(content))

    def blocks_of(self, name, records):
        directory = os.path.join(self.work, name)
        os.mkdir(directory)
        write_input(directory, records)
        blocks, _ = plot_lines.parse_check(self.check_output(directory))
        plot_lines.held_rows(blocks)
        return directory, blocks

    def test_depth_axis_keeps_to_the_depths_and_marks_an_outlier(self):
        records = example_records()
        # Row 1 of block 7 at z = 1.5e25: an outlier, which its 300 points carry.
        header = records.index(b'ZONE T="line 7"')
        x, y, _ = records[header + 1].split()
        wild = records[:header + 1] + [x + b" " + y + b" 1.5e25"] + records[header + 2:]
        _, plain_blocks = self.blocks_of("example", records)
        directory, blocks = self.blocks_of("outlier", wild)
        low, high = plot_lines.depth_limits(plain_blocks, False)
        wild_low, wild_high = plot_lines.depth_limits(blocks, False)
        self.assertLess(wild_high, 0.0, "the axis must not reach up to 1.5e25")
        self.assertLessEqual(wild_low, low)
        self.assertGreaterEqual(wild_high, high - (high - low) * 0.1,
                                "the other blocks keep the axis they had")
        result = self.run_script(directory)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_picture(os.path.join(directory, "lines.png"), 11)

        # A block of 1003 rows that climbs far above the others is data, not an
        # outlier: the axis reaches its last row.
        climb = records[:header + 1] + [
            b"%s %s %.1f" % (x, y, -1500.0 + 20.0 * i) for i in range(1003)] + records[header + 1:]
        _, long_blocks = self.blocks_of("long block", climb)
        self.assertGreater(plot_lines.depth_limits(long_blocks, False)[1], 18000.0)

    def test_findings_are_listed_whole(self):
        detail = " ".join(f"word{i}" for i in range(60)) + " " + "x" * 130
        findings = [plot_lines.Finding(3, "17", "row_text", detail),
                    plot_lines.Finding(None, "-", "unread_text", "short")]
        lines = plot_lines.findings_lines(findings)
        self.assertEqual(lines[0], "2 findings:")
        for line in lines:
            self.assertLessEqual(len(line), plot_lines.FINDING_TEXT_WIDTH)
            self.assertNotIn("\u2026", line)
        text = "".join(line.strip() for line in lines[1:])
        self.assertIn("".join(detail.split()), text.replace(" ", ""))
        self.assertTrue(lines[-1].endswith("unread_text: short"))

    def test_notes_are_listed_apart_and_mark_no_block(self):
        directory = os.path.join(self.work, "notes")
        os.mkdir(directory)
        records = example_records()
        # A comment after a row: a note, the output is what the file says.
        records[4] = records[4] + b"   # checked by hand"
        write_input(directory, records)
        blocks, findings = plot_lines.parse_check(self.check_output(directory))
        self.assertEqual([(f.kind, f.note) for f in findings], [("row_text", True)])
        self.assertFalse(any(b.findings for b in blocks))
        lines = plot_lines.findings_lines(findings)
        self.assertEqual(lines[0], "1 note (unusual, but the output is what the file says):")
        self.assertIn("row_text", lines[1])

    def check_output(self, directory):
        completed = subprocess.run([PROGRAM, "--check", "--points"], cwd=directory,
                                   stdin=subprocess.DEVNULL, capture_output=True, check=False)
        return completed.stdout.decode("utf-8", errors="replace")

    def test_points_drawn_are_those_written(self):
        records = example_records()
        cases = [
            # name, input, blocks of 0 rows and the block each repeats (None: zeros)
            ("example", records, {}),
            ("block 5 without rows", without_rows(records, 5), {5: 4}),
            ("blocks 5 and 6 without rows", without_rows(records, 5, 6), {5: 4, 6: 4}),
            ("block 1 without rows", without_rows(records, 1), {1: None}),
        ]
        for name, content, copies in cases:
            with self.subTest(name):
                directory = os.path.join(self.work, name.replace("/", " "))
                os.mkdir(directory)
                write_input(directory, content)
                blocks, _ = plot_lines.parse_check(self.check_output(directory))
                plot_lines.held_rows(blocks)
                subprocess.run([PROGRAM], cwd=directory, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, check=True)
                with open(os.path.join(directory, "extract_lines_forvelocitynew.dat"),
                          "rb") as f:
                    written = resampled_starts(f.read())
                self.assertEqual([b.resampled_from for b in blocks], written)
                self.assertEqual({b.number: b.copied_block for b in blocks if b.rows == 0},
                                 copies)

    def test_short_file_marks_the_missing_blocks(self):
        directory = os.path.join(self.work, "five blocks")
        os.mkdir(directory)
        write_input(directory, first_blocks(example_records(), 5))
        blocks, findings = plot_lines.parse_check(self.check_output(directory))
        self.assertEqual([b.number for b in blocks], [1, 2, 3, 4, 5])
        self.assertEqual(plot_lines.missing_blocks(blocks), [6, 7, 8, 9, 10, 11])
        self.assertIn("missing_blocks", [f.kind for f in findings])

    def test_failed_runs_draw_nothing(self):
        cases = [
            ("no input", None, "severe (29)"),
            ("empty input", [b""], "severe (24)"),
        ]
        for name, content, report in cases:
            with self.subTest(name):
                directory = os.path.join(self.work, name.replace("/", " "))
                os.mkdir(directory)
                if content is not None:
                    write_input(directory, content)
                result = self.run_script(directory)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(report, result.stderr)
                self.assertIn("nothing drawn", result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertFalse(os.path.exists(os.path.join(directory, "lines.png")))

    def test_unusable_surroundings_say_why(self):
        directory = os.path.join(self.work, "example")
        os.mkdir(directory)
        write_input(directory, example_records())
        gone = os.path.join(self.work, "no such place")
        # -S leaves out the site directories, where Debian's matplotlib is.
        bare_python = [sys.executable, "-S"]
        if subprocess.run([*bare_python, "-c", "import matplotlib"],
                          capture_output=True, check=False).returncode == 0:
            self.skipTest(f"{sys.executable} -S still imports matplotlib")
        cases = [
            ("directory that does not exist", [SCRIPT, gone],
             f"no such directory: {gone}"),
            ("Python without matplotlib", [*bare_python, SCRIPT, directory],
             "python3-matplotlib"),
        ]
        for name, command, reason in cases:
            with self.subTest(name):
                result = subprocess.run([*command, "--program", PROGRAM],
                                        stdin=subprocess.DEVNULL, capture_output=True,
                                        text=True, check=False)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertIn(reason, result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertEqual(set(os.listdir(directory)), {INPUT})

    def test_picture_never_written_through_what_stands_at_its_name(self):
        # A link to the input, to /dev/zero, to a file elsewhere, a FIFO
        # and a directory at lines.png: refused before the check runs, and
        # the directory, the input and the file elsewhere are as they were.
        elsewhere = os.path.join(self.work, "elsewhere.txt")
        cases = [
            ("link to the input", lambda path: os.symlink(INPUT, path), "symbolic link"),
            ("link to /dev/zero", lambda path: os.symlink("/dev/zero", path), "symbolic link"),
            ("link elsewhere", lambda path: os.symlink(elsewhere, path), "symbolic link"),
            ("FIFO", os.mkfifo, "FIFO"),
            ("directory", os.mkdir, "directory"),
        ]
        for name, make, what in cases:
            with self.subTest(name):
                directory = os.path.join(self.work, name.replace("/", " "))
                os.mkdir(directory)
                write_input(directory, example_records())
                with open(elsewhere, "w", encoding="ascii") as stream:
                    stream.write("not a picture\n")
                picture = os.path.join(directory, "lines.png")
                make(picture)
                with open(os.path.join(directory, INPUT), "rb") as stream:
                    input_bytes = stream.read()
                result = subprocess.run([SCRIPT, directory, "--program", PROGRAM],
                                        stdin=subprocess.DEVNULL, capture_output=True,
                                        text=True, check=False, timeout=60)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(f"{picture} is a {what}", result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertEqual(sorted(os.listdir(directory)), sorted([INPUT, "lines.png"]))
                with open(os.path.join(directory, INPUT), "rb") as stream:
                    self.assertEqual(stream.read(), input_bytes)
                with open(elsewhere, encoding="ascii") as stream:
                    self.assertEqual(stream.read(), "not a picture\n")

    def test_picture_replaces_an_old_one_whole_and_leaves_nothing_beside(self):
        directory = os.path.join(self.work, "again")
        os.mkdir(directory)
        write_input(directory, example_records())
        picture = os.path.join(directory, "lines.png")
        with open(picture, "wb") as stream:
            stream.write(b"an old picture")
        other_name = os.path.join(directory, "old.png")
        os.link(picture, other_name)
        result = self.run_script(directory)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(picture, "rb") as stream:
            self.assertEqual(stream.read(8), PNG_SIGNATURE)
        # Renamed into place: the old file's other name keeps the old bytes.
        with open(other_name, "rb") as stream:
            self.assertEqual(stream.read(), b"an old picture")
        self.assertEqual(sorted(os.listdir(directory)), sorted([INPUT, "lines.png", "old.png"]))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
