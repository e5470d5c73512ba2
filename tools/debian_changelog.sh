#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Writes the Debian change log from CHANGELOG.md, so that the two cannot tell
# different stories. Needs only what every Debian system has: sh, awk, date.
#
# Usage: tools/debian_changelog.sh CHANGELOG OUTPUT PACKAGE VERSION REVISION MAINTAINER [EPOCH]
#
# Each "## [x.y.z] - YYYY-MM-DD" section becomes an entry for x.y.z-REVISION
# dated that day at midnight UTC. An "## [Unreleased]" section becomes the
# entry for VERSION, with the distribution UNRELEASED, dated EPOCH (seconds
# since 1970, the last commit) or now. The newest entry must be VERSION: a
# release whose version was not raised, or a version raised without a line
# in CHANGELOG.md, stops the build here rather than in front of a user.
# Markdown comments are left out; the items are wrapped to 80 columns.
set -eu

if [ $# -lt 6 ] || [ $# -gt 7 ]; then
  echo "usage: $0 CHANGELOG OUTPUT PACKAGE VERSION REVISION MAINTAINER [EPOCH]" >&2
  exit 2
fi
changelog=$1 output=$2
# Bytes, not characters, in awk's lengths; English day and month names.
LC_ALL=C
export LC_ALL
unreleased_date=$(date -u -R -d "@${7:-$(date +%s)}")

awk -v package="$3" -v version="$4" -v revision="$5" -v maintainer="$6" \
    -v unreleased_date="$unreleased_date" -v source="$changelog" '
function fail(text) { print source ": " text > "/dev/stderr"; exit 1 }

# Appends text to body as lines of at most 80 columns, the first starting
# with first and the others with rest.
function wrap(text, first, rest,    words, count, i, line) {
  gsub(/^[ \t\n]+|[ \t\n]+$/, "", text)
  count = split(text, words, / +/)
  line = first words[1]
  for (i = 2; i <= count; ++i) {
    if (length(line " " words[i]) > 80) {
      body = body line "\n"
      line = rest words[i]
    } else {
      line = line " " words[i]
    }
  }
  body = body line "\n"
}

function close_item() {
  if (item ~ /[^ \t\n]/) wrap(item, "    - ", "      ")
  item = ""
}

function close_entry() {
  close_item()
  if (in_entry) {
    if (body == "") body = "  * No changes listed.\n"
    entries = entries header "\n\n" body "\n -- " maintainer "  " date "\n\n"
    ++entry_count
  }
  in_entry = 0
}

function midnight(day,    command, text) {
  command = "date -u -R -d " day
  command | getline text
  close(command)
  return text
}

{ markdown = markdown $0 "\n" }

END {
  # Comments may span lines; drop them before the text is taken apart.
  gsub(/<!--([^-]|-[^-]|--[^>])*-->/, "", markdown)
  line_count = split(markdown, lines, "\n")
  # split leaves an empty last element after the final line feed.
  if (lines[line_count] == "") --line_count
  for (n = 1; n <= line_count; ++n) {
    line = lines[n]
    sub(/[ \t\r]+$/, "", line)
    if (match(line, /^## \[[^]]+\]/)) {
      name = substr(line, 5, RLENGTH - 5)
      close_entry()
      if (name == "Unreleased") {
        if (entry_count != 0) fail("Unreleased must be the first section")
        entry_version = version
        distribution = "UNRELEASED"
        date = unreleased_date
      } else if (substr(line, RLENGTH + 1) ~ /^ - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]/) {
        entry_version = name
        distribution = "unstable"
        date = midnight(substr(line, RLENGTH + 4, 10))
      } else {
        fail("section [" name "] has no date (## [x.y.z] - YYYY-MM-DD)")
      }
      if (entry_count == 0) {
        newest_version = entry_version
      } else if (entry_version == newest_version) {
        fail("Unreleased changes after " version ": raise the project version in CMakeLists.txt")
      }
      header = package " (" entry_version "-" revision ") " distribution "; urgency=medium"
      body = ""
      in_entry = 1
    } else if (!in_entry) {
      continue
    } else if (line ~ /^### /) {
      close_item()
      if (body != "") body = body "\n"
      body = body "  * " substr(line, 5) ":\n"
    } else if (line ~ /^[-*] /) {
      close_item()
      item = substr(line, 3)
    } else if (line == "") {
      close_item()
    } else {
      item = item " " line
    }
  }
  close_entry()
  if (entry_count == 0) fail("no version section")
  if (newest_version != version) {
    fail("the newest section is " newest_version ", the project version is " version)
  }
  sub(/\n+$/, "\n", entries)
  printf "%s", entries
}' "$changelog" >"$output.new" || { rm -f "$output.new"; exit 1; }
mv "$output.new" "$output"
