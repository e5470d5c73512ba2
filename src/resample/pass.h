// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "records/number_list.h"
#include "records/outcome.h"
#include "records/unit.h"
#include "resample/blocks.h"

// The run's statements, in the run's order, once for every mode: set the
// floating-point mode, open the input, refuse a standard output or error
// that is the input, let the mode open (or foresee) the output, read the two
// titles, then eleven times a block header and its rows. What each mode does
// at each statement is its sink's: the conversion writes (convert.h), the
// check lists and judges (check.h, with the judgement of judgement.h that
// every checking mode owns), --strict keeps what the conversion writes and
// puts it in place after a clean check (strict.h), --verify compares it
// with the output that is there (verify.h). The pass calls a
// sink once per header and once per block, never per record, and raises each
// failure of the input where the run meets it. The block data is the
// pass's: a sink sees it only through the views it is handed.

namespace resample {

// A mode's sink lives in static storage and is never destroyed through this
// interface, which declares no destructor: a virtual one would make every
// sink's destruction a call registered at exit.
class sink {
 public:
  // Once the input is open and standard output and error are not it: the
  // output's open, or its forecast.
  virtual void open_output() = 0;
  // The observer of every read of a row, or nullptr.
  virtual row_observer* observer() { return nullptr; }
  // A header just read: block 0 for each of the two titles, else the
  // block's number.
  virtual void header(const header_view& header) = 0;
  // A block's rows, just read.
  virtual void rows(const block_view& rows) = 0;
  // Reading the input failed at block `block` (0 among the titles): the run
  // ends here with this failure, and so does the mode, its own way.
  [[noreturn]] virtual void input_failed(int block, records::outcome failure) = 0;
  // After the eleventh block: the end of the mode.
  [[noreturn]] virtual void finish() = 0;
};

// Runs the statements with `mode`; ends the process through the sink.
[[noreturn]] void run_pass(sink& mode);

// Ends the process with report 10 for unit 6, naming the file, when standard
// output is the regular file connected to `unit`, and with status 10 and no
// report (it would go into that file) when standard error is: call it once
// the unit is open and before anything is read or written, so that neither
// is touched. Report 108 for unit 6 when standard output's status cannot be
// queried.
void refuse_standard_streams_on(int unit);

// Opens `unit` on `name` as the run opens it, or ends the process with the
// open's failure report.
void open_or_report(int unit, const char* name, records::open_status status);

}  // namespace resample
