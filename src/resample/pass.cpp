// SPDX-License-Identifier: Apache-2.0
#include "resample/pass.h"

#include <cstdlib>

#include "base/exit_status.h"
#include "base/floating_point.h"
#include "records/unit.h"
#include "report/failure.h"

namespace resample {

void refuse_standard_streams_on(int unit) {
  // Standard error first: its refusal has nowhere to go but that file, so it
  // is the status alone.
  if (records::standard_error_is(unit))
    report::end_run(base::number_of(base::message::cannot_overwrite));
  bool same = false;
  const records::outcome queried = records::standard_output_is(unit, same);
  if (!queried.is_done()) report::report_record_failure(records::standard_output_unit, queried);
  if (same) {
    report::report_severe(base::message::cannot_overwrite,
                          {records::standard_output_unit, records::unit_path(unit)});
  }
}

void open_or_report(int unit, const char* name, records::open_status status) {
  const records::outcome opened = records::open_unit(unit, name, status);
  if (!opened.is_done()) report::report_open_failure(unit, opened);
}

namespace {

// The run's one block data, never cleared (blocks.h).
block_data data;

header_view read_view(int block) {
  return {block, records::unit_record_number(records::input_unit) - 1,
          records::last_record(records::input_unit), data.header};
}

}  // namespace

void run_pass(sink& mode) {
  base::set_run_floating_point_mode();
  open_or_report(records::input_unit, input_name, records::open_status::old_file);
  // Before the output is created: a refused run leaves no file behind.
  refuse_standard_streams_on(records::input_unit);
  mode.open_output();

  for (int title = 1; title <= 2; ++title) {
    const records::outcome read = read_header(data);
    if (!read.is_done()) mode.input_failed(0, read);
    mode.header(read_view(0));
  }
  for (int block = 1; block <= block_count; ++block) {
    const records::outcome read = read_header(data);
    if (!read.is_done()) mode.input_failed(block, read);
    const header_view header = read_view(block);
    mode.header(header);
    const block_rows rows = read_rows(data, mode.observer());
    if (!rows.failure.is_done()) mode.input_failed(block, rows.failure);
    mode.rows({block, header.record, rows.n, rows.end, rows.read_again, data.x, data.y, data.z});
  }
  mode.finish();
  // Every sink's finish ends the process; one that returned would be a fault.
  std::abort();
}

}  // namespace resample
