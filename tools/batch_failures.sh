#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The failures of a batch of `resample_lines -C DIR --strict` runs, one line
# per directory, in words. Reads lines `STATUS<TAB>DIR` on standard input,
# one per run, in the order the runs ended (a directory run again later has
# a later line, which wins) and prints, for each directory whose latest
# status is not 0, in the order the directories first appear:
#
#   STATUS<TAB>WORDS<TAB>DIR
#
# WORDS is the message line of the report in DIR/report.txt without its
# "forrtl: severe (N): " (`file not found, unit 2, file /data/k7/...`),
# or for findings (2) `findings: ` and their kinds, or, without either,
# what the status says: a death by signal N (a shell's 128 + N), or no
# report.txt at all (the directory is gone or cannot be written).
# Installed as resample_lines-failures; see docs/batch.md.
#
#   resample_lines-failures < batch.log > failed.txt
set -eu

if [ $# -ne 0 ]; then
  echo "usage: resample_lines-failures < STATUS-TAB-DIR-LINES > FAILED" >&2
  exit 2
fi

exec awk -F'\t' '
  function words(status, dir,    report, line, message, kinds, seen, n) {
    report = dir "/report.txt"
    message = ""
    kinds = ""
    n = 0
    while ((getline line < report) > 0) {
      if (line ~ /^forrtl: [a-z]+ \([0-9]+\): /) {
        sub(/^forrtl: [a-z]+ \([0-9]+\): /, "", line)
        message = line
      } else if (line ~ /^finding\t/) {
        split(line, field, "\t")
        if (!(field[4] in seen)) {
          seen[field[4]] = 1
          kinds = kinds (n++ ? ", " : "") field[4]
        }
      }
    }
    if (close(report) != 0 && message == "" && n == 0) {
      return status == 1 || status == 125 \
        ? "no report.txt: the directory is gone or cannot be written" \
        : "no report.txt"
    }
    if (message != "") return message
    if (n > 0) return "findings: " kinds
    if (status > 128) return "killed by signal " (status - 128)
    return "no report in report.txt"
  }
  NF < 2 { next }
  {
    dir = substr($0, length($1) + 2)
    if (!(dir in latest)) order[++dirs] = dir
    latest[dir] = $1
  }
  END {
    for (i = 1; i <= dirs; i++) {
      dir = order[i]
      if (latest[dir] != 0) printf "%s\t%s\t%s\n", latest[dir], words(latest[dir], dir), dir
    }
  }'
