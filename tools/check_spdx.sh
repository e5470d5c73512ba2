#!/usr/bin/env bash
# Lists the tracked source files whose first five lines carry no
# "SPDX-License-Identifier: Apache-2.0", and exits 1 when there is any.
# Source files: C and C++ sources and headers, assembly, CMake files, shell
# and Python scripts, and any other file that starts with "#!".
#
# Usage: tools/check_spdx.sh
set -euo pipefail
cd "$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)"

missing=0
while IFS= read -r -d '' file; do
  case "$file" in
    *.c | *.cpp | *.cc | *.h | *.hpp | *.S | *.s | *.py | *.cmake | *.cmake.in | *.h.in | CMakeLists.txt | */CMakeLists.txt | *.sh) ;;
    *)
      # Scripts without a suffix, such as .ci/run.
      [[ $(head -c 2 -- "$file" | tr -d '\0') == '#!' ]] || continue
      ;;
  esac
  if ! grep -q 'SPDX-License-Identifier: Apache-2.0' < <(head -n 5 -- "$file"); then
    echo "$file"
    missing=1
  fi
done < <(git ls-files -z)
exit "$missing"
