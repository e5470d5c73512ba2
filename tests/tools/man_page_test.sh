#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The manual page renders with groff's man macros without a single warning
# (all warnings on): any output on standard error, or a non-zero status, fails.
# Usage: man_page_test.sh PAGE
page=$1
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
echo "$page renders without warnings"
