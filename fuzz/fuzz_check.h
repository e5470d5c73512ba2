// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// A failed property ends the fuzz run as a crash, naming what failed and
// where; unlike assert it stays on in optimised builds. (The builtins stand
// in for std::source_location, which clang 14 cannot use with libstdc++ 12.)
inline void fuzz_check(bool holds, const char* property, const char* file = __builtin_FILE(),
                       int line = __builtin_LINE()) {
  if (holds) return;
  std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, property);
  std::abort();
}

// Where the targets put their scratch files: $TMPDIR, or /tmp without it. A
// long campaign points it at a memory file system, where a file rewritten for
// every input costs no disk block allocation or writeback.
inline std::string scratch_directory() {
  const char* directory = std::getenv("TMPDIR");
  return directory != nullptr && *directory != '\0' ? directory : "/tmp";
}
