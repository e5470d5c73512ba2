# SPDX-License-Identifier: Apache-2.0
"""tools/plot_lines.py run with the built resample_lines.

Usage: plot_lines_test.py PROGRAM SOURCE_DIR

Each case runs the script on a directory in a temporary place:
  - the bundled example, and the example with a row `1;2;3` that ends block 4
    early (findings: the check ends with status 2), must each give a PNG of
    the script's figure size in which every block's colour and the findings'
    red are drawn, and leave the directory as it was but for the picture;
  - a directory without input (29) and one with three blocks (24) must end
    the script with status 1, the run's report passed on, and no PNG.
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
            ("example", records, None),
            ("row ends block 4", with_row_ending_block_4(records), "elsewhere.png"),
        ]
        for name, content, output in cases:
            with self.subTest(name):
                directory = os.path.join(self.work, name)
                os.mkdir(directory)
                write_input(directory, content)
                extra = ["-o", os.path.join(self.work, output)] if output else []
                result = self.run_script(directory, *extra)
                self.assertEqual(result.returncode, 0, result.stderr)
                picture = os.path.join(self.work, output) if output else \
                    os.path.join(directory, "lines.png")
                self.assertEqual(result.stdout.strip(), picture)
                self.assert_picture(picture, 11)
                left = {INPUT} if output else {INPUT, "lines.png"}
                self.assertEqual(set(os.listdir(directory)), left,
                                 "the check must not write in the directory")
                with open(os.path.join(directory, INPUT), "rb") as f:
                    self.assertEqual(f.read(), b"\n".join(content))

    def test_failed_runs_draw_nothing(self):
        cases = [
            ("no input", None, "severe (29)"),
            ("three blocks", first_blocks(example_records(), 3), "severe (24)"),
        ]
        for name, content, report in cases:
            with self.subTest(name):
                directory = os.path.join(self.work, name)
                os.mkdir(directory)
                if content is not None:
                    write_input(directory, content)
                result = self.run_script(directory)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(report, result.stderr)
                self.assertIn("nothing drawn", result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertFalse(os.path.exists(os.path.join(directory, "lines.png")))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
