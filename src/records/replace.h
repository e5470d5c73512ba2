// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string_view>

#include "records/outcome.h"

// A file's new content put in place all at once, for --strict: anyone who
// reads the file sees the old content or the new, never a part of it.

namespace records {

// Why a file cannot be replaced all at once, where a write in place would
// still succeed: only refusing keeps the promise that the old content or
// the new one is there.
enum class replace_refusal {
  none,
  // The file has other hard links: a new file renamed over this name would
  // leave the others with the old content.
  other_links,
  // The file's directory takes no new file (permission, an immutable
  // directory): `error_code` says why.
  directory_refuses,
  // The directory is append-only: a file made there can be neither renamed
  // over the old one nor removed again.
  append_only_directory,
};

struct replace_forecast {
  replace_refusal refusal = replace_refusal::none;
  long long other_links = 0;  // with other_links
  int error_code = 0;         // with directory_refuses
};

// Whether replace_file could put a new file in place of the file at `path`
// (an absolute path, links followed as replace_file follows them), from the
// file's and its directory's status, attributes and the access granted to
// the effective user, without creating or changing anything. A file that
// does not exist yet is judged by its directory; a FIFO or a device, which
// replace_file writes in place, and a place that cannot be looked at (the
// open's own failure, which the open forecast tells) get none.
replace_forecast forecast_replace(const char* path);

// Puts `bytes` in place of the file at `path`, an absolute path as open_unit
// joins a name (open_forecast's `path`); a symbolic link is followed to the file it names, which is
// replaced, and the link stays. The bytes go to a temporary file in that
// file's directory, are flushed to disk, get the old file's permission bits
// (a new file those of a created one) and the temporary file is renamed over
// the file. It is an unnamed file (O_TMPFILE) where the file system has them,
// named only for its rename, so that not even SIGKILL leaves it behind;
// elsewhere, and where it cannot be named (no /proc), it is
// ".<name>.<pid>.<n>" beside the file from its creation. Signals are held while
// a named temporary file exists, and taken after it is gone (a processor
// fault, which cannot be held, aside).
//
// Outcomes:
// - done with `in_place` false: the file holds `bytes`;
// - done with `in_place` true, nothing touched: the file is a FIFO or a
//   device, which has no old content to keep; the caller writes it in place,
//   as an open of `name` would;
// - done with `refused` set, nothing touched: forecast_replace's refusals,
//   and a directory that refuses the temporary file when it is made;
// - error 38 (write error) when the temporary file cannot be created for
//   want of room or inodes (ENOSPC, EDQUOT), written, flushed, given its bits
//   or renamed, with the system's error code: it is removed and the old file
//   is as it was.
outcome replace_file(const char* path, std::string_view bytes, bool& in_place,
                     replace_forecast& refused);

// A temporary file of replace_file's naming left beside the file at `path`
// (only SIGKILL, in the instant between naming a complete temporary file and
// renaming it, leaves one): its name in the directory, its size, and the
// process that made it, which may still run.
struct leftover {
  char name[256] = {};
  long long size = 0;
  long long pid = 0;
  bool running = false;
};

// The first leftover beside the file at `path` (an absolute path as
// open_forecast's), following a symbolic link as replace_file does. False
// when there is none, or the directory cannot be read.
bool find_leftover(const char* path, leftover& found);

// Removes the leftovers beside the file at `path` whose process no longer
// runs, before a new temporary file is made there. A file that cannot be
// removed stays; nothing is reported.
void remove_leftovers(const char* path);

}  // namespace records
