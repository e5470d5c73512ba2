#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Holds one build of resample_lines against another on many inputs.

Each input file becomes extract_lines_forvelocity.dat in a scratch directory,
and both binaries run on it in every mode given (by default none, --check,
--check --points and --strict; --strict finds an old output in its
directory), one after the other in the same directory, so that the paths in
their reports are the same. The two runs must leave the same standard
output, the same output file, the same standard error up to the traceback
(whose addresses differ between builds) and the same status. Prints each
difference and a count; ends with 1 when there is one.

Usage: tools/compare_binaries.py OLD NEW INPUT... [--mode=ARGS]... [--jobs=N]
"""

import multiprocessing
import os
import shutil
import subprocess
import sys
import tempfile

INPUT = "extract_lines_forvelocity.dat"
OUTPUT = "extract_lines_forvelocitynew.dat"
OLD_OUTPUT = b"the output of an earlier run\n"
DEFAULT_MODES = ["", "--check", "--check --points", "--strict"]


def before_traceback(err):
    at = err.find(b"\nImage ")
    return err if at < 0 else err[: at + 1]


def leavings(binary, mode, data, directory):
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    with open(os.path.join(directory, INPUT), "wb") as f:
        f.write(data)
    if mode == "--strict":
        with open(os.path.join(directory, OUTPUT), "wb") as f:
            f.write(OLD_OUTPUT)
    run = subprocess.run([binary] + mode.split(), cwd=directory, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    output = None
    if os.path.exists(os.path.join(directory, OUTPUT)):
        with open(os.path.join(directory, OUTPUT), "rb") as f:
            output = f.read()
    names = sorted(os.listdir(directory))
    return {"status": run.returncode, "stdout": run.stdout,
            "report": before_traceback(run.stderr), "output": output, "files": names}


def compare(job):
    old, new, path, modes, scratch = job
    with open(path, "rb") as f:
        data = f.read()
    directory = os.path.join(scratch, str(os.getpid()))
    found = []
    for mode in modes:
        a = leavings(old, mode, data, directory)
        b = leavings(new, mode, data, directory)
        for key in a:
            if a[key] != b[key]:
                found.append(f"DIFFERS: {path}, mode '{mode}': {key}")
    return found


def main(argv):
    args = [a for a in argv if not a.startswith("--")]
    modes = [a[len("--mode="):] for a in argv if a.startswith("--mode=")] or DEFAULT_MODES
    jobs = int(next((a[len("--jobs="):] for a in argv if a.startswith("--jobs=")), "2"))
    old, new = os.path.abspath(args[0]), os.path.abspath(args[1])
    paths = []
    for place in args[2:]:
        if os.path.isdir(place):
            paths += sorted(os.path.join(place, n) for n in os.listdir(place))
        else:
            paths.append(place)
    differences = 0
    with tempfile.TemporaryDirectory() as scratch:
        with multiprocessing.Pool(jobs) as pool:
            for found in pool.imap_unordered(
                    compare, [(old, new, p, modes, scratch) for p in paths], chunksize=8):
                for line in found:
                    print(line)
                differences += len(found)
    print(f"{len(paths)} inputs, {len(paths) * len(modes)} runs in each binary, "
          f"modes {modes}, {differences} differences")
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
