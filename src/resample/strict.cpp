// SPDX-License-Identifier: Apache-2.0
#include "resample/strict.h"

#include "base/exit_status.h"
#include "records/replace.h"
#include "records/unit.h"
#include "report/failure.h"

namespace resample {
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

}  // namespace

void strict_sink::table_line(std::string_view line) {
  if (table_lines_ < table_.size()) {
    table_[table_lines_].clear();
    table_[table_lines_++].put(line);
  }
}

void strict_sink::put_line(std::string_view line) {
  base::fixed_text_buffer<400> out;
  out.put(line).put('\n');
  report::write_standard_error(out.view());
}

void strict_sink::end_table() {
  for (std::size_t i = 0; i < table_lines_; ++i)
    put_line(table_[i].view());
  table_lines_ = 0;
  check_sink::end_table();
}

void strict_sink::finish() {
  finish_reading();
  if (findings().errors() != 0 || output_fails()) {
    end_table();
    if (output_fails()) report_output_failure();
    report::end_run(status());
  }
  // Nothing is written where the output cannot be replaced all at once: the
  // table, its note saying why, and the status.
  if (replacement().refusal != records::replace_refusal::none) {
    end_table();
    report::end_run(base::exit_status::no_replacement);
  }
  findings().write_notes(*this);
  // Before the output is touched: a standard output that is closed or full
  // ends the run with the old output as it was.
  write_lines(records::standard_output_unit, kept().summaries());
  // What an earlier run killed between naming its temporary file and renaming
  // it left beside the output, before this run makes its own.
  records::remove_leftovers(forecast().path);
  bool in_place = false;
  records::replace_forecast refused;
  const outcome replaced =
      records::replace_file(forecast().path, kept().output(), in_place, refused);
  if (!replaced.is_done()) report::report_failure(records::output_unit, forecast().path, replaced);
  // A refusal that the look after the reading could not foresee.
  if (refused.refusal != records::replace_refusal::none) refuse_replacement(refused);
  if (in_place) {
    // A FIFO or a device, which holds no old content to keep: opened and
    // written as the run opens and writes it.
    open_or_report(records::output_unit, output_name, records::open_status::unknown);
    refuse_standard_streams_on(records::output_unit);
    // A full file system is met here, before the first record cuts the old
    // output.
    require(records::output_unit,
            records::reserve_room(records::output_unit, kept().output().size()));
    write_lines(records::output_unit, kept().output());
  }
  report::stop_run();
}

}  // namespace resample
