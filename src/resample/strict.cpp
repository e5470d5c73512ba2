// SPDX-License-Identifier: Apache-2.0
#include "resample/strict.h"

#include "base/exit_status.h"
#include "records/replace.h"
#include "records/unit.h"
#include "report/failure.h"

namespace resample {
namespace {

using records::outcome;

void done_or_report(int unit, outcome result) {
  if (!result.is_done()) report::report_record_failure(unit, result);
}

// Each line of `lines` as one record of `unit`, as the run writes it.
void write_lines(int unit, std::string_view lines) {
  while (!lines.empty()) {
    const std::size_t end = lines.find('\n') + 1;
    done_or_report(unit, records::write_line(unit, lines.substr(0, end)));
    lines.remove_prefix(end);
  }
}

}  // namespace

void strict_sink::finish() {
  judge_.finish_reading();
  if (judge_.findings().errors() != 0 || judge_.output_fails()) {
    table_.release();
    judge_.end_run_after_check();
  }
  // Nothing is written where the output cannot be replaced all at once: the
  // table, its note saying why, and the status.
  if (judge_.replacement().refusal != records::replace_refusal::none) {
    table_.release();
    judge_.end_check_or_report();
    report::end_run(base::exit_status::no_replacement);
  }
  judge_.findings().write_notes(errors_);
  // Before the output is touched: a standard output that is closed or full
  // ends the run with the old output as it was.
  write_lines(records::standard_output_unit, kept_.summaries());
  // What an earlier run killed between naming its temporary file and renaming
  // it left beside the output, before this run makes its own.
  records::remove_leftovers(judge_.forecast().path);
  bool in_place = false;
  records::replace_forecast refused;
  const outcome replaced =
      records::replace_file(judge_.forecast().path, kept_.output(), in_place, refused);
  if (!replaced.is_done())
    report::report_failure(records::output_unit, judge_.forecast().path, replaced);
  // A refusal that the look after the reading could not foresee.
  if (refused.refusal != records::replace_refusal::none) {
    judgement::refuse_replacement_and_end(refused, errors_);
  }
  if (in_place) {
    // A FIFO or a device, which holds no old content to keep: opened and
    // written as the run opens and writes it.
    open_or_report(records::output_unit, output_name, records::open_status::unknown);
    refuse_standard_streams_on(records::output_unit);
    // A full file system is met here, before the first record cuts the old
    // output.
    done_or_report(records::output_unit,
                   records::reserve_room(records::output_unit, kept_.output().size()));
    write_lines(records::output_unit, kept_.output());
  }
  report::stop_run();
}

}  // namespace resample
