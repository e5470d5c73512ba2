// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string_view>

#include "records/outcome.h"
#include "records/path.h"

// What open_unit(unit, name, open_status::unknown) would do, found from the
// file's status and attributes, the access the system grants the effective
// user, the descriptor limit and the executables of running processes,
// without opening, creating, cutting or changing anything there (the one
// directory read is /proc). The check uses it for the output file, so that
// it can say where the run would fail.

namespace records {

struct open_forecast {
  // done: the open would succeed. Error: the message the open would fail
  // with (9 permission or a read-only file system, 29 a link into a missing
  // directory, 30 a directory, a file a running process executes (ETXTBSY)
  // or no descriptor free below the process's limit (EMFILE), 42 a socket,
  // 43 a bad path, ...).
  outcome opened = outcome::done();
  // The open would connect read-only (the file exists and may be read but
  // not written: write-protected, immutable, append-only, or on a read-only
  // file system): the first write then fails with 47.
  bool read_only = false;
  // No file has the name: the open would create one, in a directory that it
  // needs to write and search.
  bool creates = false;
  // The file is the one `compared_unit` is connected to (a hard or symbolic
  // link to it counts): the run ends with 10 after the open.
  bool same_file = false;
  // Standard output is this file, a regular file: the run ends with 10 for
  // unit 6 after the open, before it writes.
  bool is_standard_output = false;
  // The open would succeed on a regular file that standard error is: the
  // run ends with status 10 and no report (it would go into the file) after
  // the open.
  bool standard_error_same = false;
  // The bytes the output may take where the open would succeed on a regular
  // file or create one: the file system's free room and the blocks the file
  // holds now, which its cut frees. -1 where it cannot be told.
  long long room = -1;
  // The path that the run's report about the unit shows, joined as the open
  // joins it: for a failure report of this forecast.
  char path[path_room + 1] = {};
};

// Forecasts the open of the unconnected `unit` on `name`. A failure carries
// the system error code the open would meet, and `path` what the run's
// report would show, so that report::report_failure prints what the run
// would print.
//
// Not foreseen: a FIFO (the run's open fails with 42 when no reader has it
// open at that moment, which no status query can tell), a device without its
// driver (42 at the open), a file system out of inodes (30 when the file is
// to be created), the system-wide file limit (ENFILE), an append-only
// attribute on a file system that does not report it to statx, a file
// executed by another user's process when the caller may not look at it in
// /proc, and the kernel's protection of links and files in sticky
// directories.
open_forecast forecast_open(int unit, std::string_view name, int compared_unit);

}  // namespace records
