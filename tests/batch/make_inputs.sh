#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Writes a generated extract_lines_forvelocity.dat of eleven blocks into each
# directory named on the command line (created if needed). The inputs differ
# by the directory's position: row counts from 0 to a split block of 1003
# rows, blank, tab and comma separators, CRLF line ends, values too wide for
# their fields, headers longer than 80 columns, text after the last block, a
# block header that reads as a data row (`3 4 5 line 6`: blocks 5 and 6 are
# read as one, and a twelfth block in the file makes up the eleven).
set -eu
index=0
for dir in "$@"; do
  index=$((index + 1))
  mkdir -p "$dir"
  awk -v seed="$index" '
    function row_count(block) {
      if (seed % 7 == 3 && block == 5) return 0
      if (seed % 5 == 1 && block == 9) return 1
      if (seed % 11 == 4 && block == 2) return 1003
      return 2 + int(rand() * 45)
    }
    function separator() {
      r = rand()
      return r < 0.6 ? " " : (r < 0.8 ? "\t" : ", ")
    }
    BEGIN {
      srand(seed)
      eol = (seed % 4 == 2) ? "\r\n" : "\n"
      printf "TITLE = \"generated lines, set %d\"%s", seed, eol
      printf "VARIABLES = \"X\", \"Y\", \"Z\"%s", eol
      blocks = (seed % 13 == 12) ? 12 : 11
      for (block = 1; block <= blocks; ++block) {
        header = sprintf("ZONE T=\"line %d\"", block)
        if (seed % 6 == 5 && block == 3)
          header = header ", a header that runs well past the eightieth column of its record, cut"
        if (seed % 13 == 12 && block == 6)
          header = "3 4 5 line 6"
        printf "%s%s", header, eol
        x = 500000 + rand() * 20000
        y = 4110000 + rand() * 20000
        z = -2500 + rand() * 1500
        dx = rand() * 4 - 2
        dy = rand() * 4 - 2
        n = row_count(block)
        for (j = 1; j <= n; ++j) {
          sep = separator()
          if (seed % 9 == 8 && block == 7 && j == 1)
            printf "%.3f%s%.3f%s%.6e%s", x, sep, y, sep, 1.5e25, eol
          else
            printf "%.3f%s%.3f%s%.4f%s", x, sep, y, sep, z, eol
          x += dx; y += dy; z += 5 + rand() * 30
        }
      }
      if (seed % 8 == 7) printf "ZONE T=\"line 12, never read\"%s1 2 3%s", eol, eol
    }' > "$dir/extract_lines_forvelocity.dat"
done
