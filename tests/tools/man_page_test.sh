#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The manual page renders with groff's man macros without a single warning
# (all warnings on): any output on standard error, or a non-zero status, fails.
# Its title line and --version text name a version, not a placeholder left for
# CMake: VERSION exactly when given (the configured page), else any x.y.z (the
# source page, read with man -l).
# Usage: man_page_test.sh PAGE [VERSION]
page=$1
version=${2:-}
if grep -n '@[A-Za-z_]*@' "$page"; then
  echo "FAILED: $page holds a placeholder (above) that man -l shows as it is"
  exit 1
fi
if [ -n "$version" ]; then
  pattern="resample_lines $(printf '%s' "$version" | sed 's/\./\\./g')"
else
  pattern='resample_lines [0-9][0-9]*\.[0-9][0-9]*\.[0-9][0-9]*'
fi
for line in '^\.TH .*"'"$pattern"'"' '^\.RB .*"'"$pattern"'"'; do
  if ! grep -q "$line" "$page"; then
    echo "FAILED: no line matching $line in $page"
    exit 1
  fi
done
if ! command -v groff > /dev/null 2>&1; then
  echo "SKIPPED: groff is not installed (Debian package groff-base)"
  exit 77
fi
warnings=$(groff -man -ww -z "$page" 2>&1 > /dev/null)
status=$?
if [ "$status" -ne 0 ] || [ -n "$warnings" ]; then
  echo "FAILED: groff -man -ww -z $page (status $status):"
  printf '%s\n' "$warnings"
  exit 1
fi
echo "$page renders without warnings and names ${version:-a version}"
