#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Runs tests/tools/plot_lines_test.py with the interpreter that the first
# line of tools/plot_lines.py names (Debian's, which has matplotlib), the
# one configuring looks at too; skipped (status 77) where it has not.
# Usage: plot_lines_test.sh PROGRAM SOURCE_DIR
python=$(sed -n '1s/^#!//p' "$2/tools/plot_lines.py")
if [ ! -x "$python" ]; then
  echo "SKIPPED: $python is missing (Debian package python3-matplotlib brings it)"
  exit 77
fi
if ! "$python" -c 'import matplotlib' > /dev/null 2>&1; then
  echo "SKIPPED: $python has no matplotlib (Debian package python3-matplotlib)"
  exit 77
fi
exec "$python" "$2/tests/tools/plot_lines_test.py" "$@"
