// SPDX-License-Identifier: Apache-2.0
#include "command/strict.h"

#include <string_view>

#include "records/replace.h"
#include "records/unit.h"
#include "report/failure.h"
#include "resample/blocks.h"
#include "resample/check.h"
#include "resample/run.h"

namespace command {
namespace {

using records::outcome;

void require(int unit, outcome result) {
  if (!result.is_done()) report::report_record_failure(unit, result);
}

// Each line of `lines` as one record of `unit`, as the run writes it.
void write_lines(int unit, std::string_view lines) {
  while (!lines.empty()) {
    const std::size_t end = lines.find('\n') + 1;
    require(unit, records::write_line(unit, lines.substr(0, end)));
    lines.remove_prefix(end);
  }
}

// Where the output cannot be replaced at once: opened and written as the run
// opens and writes it.
void write_in_place(std::string_view output) {
  const outcome opened = records::open_unit(records::output_unit, resample::output_name,
                                            records::open_status::unknown);
  if (!opened.is_done()) report::report_open_failure(records::output_unit, opened);
  resample::refuse_standard_output_on(records::output_unit);
  write_lines(records::output_unit, output);
}

}  // namespace

void strict_run() {
  const int status = resample::strict_check();
  if (status != 0) report::end_run(status);
  // Before the output is touched: a standard output that is closed or full
  // ends the run with the old output as it was.
  write_lines(records::standard_output_unit, resample::kept_summaries());
  bool in_place = false;
  const outcome replaced = records::replace_file(records::output_unit, resample::output_name,
                                                 resample::kept_output(), in_place);
  if (!replaced.is_done()) report::report_record_failure(records::output_unit, replaced);
  if (in_place) write_in_place(resample::kept_output());
  report::stop_run();
}

}  // namespace command
