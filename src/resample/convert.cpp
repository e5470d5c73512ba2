// SPDX-License-Identifier: Apache-2.0
#include "resample/convert.h"

#include <array>
#include <string_view>

#include "records/unit.h"
#include "report/failure.h"
#include "resample/lines.h"

namespace resample {
namespace {

// Every statement but the row read handles no failure: a failure is reported
// and ends the run.
void write_or_report(int unit, std::string_view line) {
  const records::outcome written = records::write_line(unit, line);
  if (!written.is_done()) report::report_record_failure(unit, written);
}

}  // namespace

void convert_sink::open_output() {
  open_or_report(records::output_unit, output_name, records::open_status::unknown);
  // An output linked to the input would overwrite the input while it is read.
  if (records::same_file(records::input_unit, records::output_unit)) {
    report::report_severe(base::message::cannot_overwrite,
                          {records::output_unit, records::unit_path(records::output_unit)});
  }
  refuse_standard_streams_on(records::output_unit);
}

void convert_sink::header(const header_view& header) {
  std::array<char, records::max_line_length> line;
  write_or_report(records::output_unit, {line.data(), header_line(header, line)});
}

void convert_sink::rows(const block_view& rows) {
  std::array<char, records::max_line_length> line;
  write_or_report(records::standard_output_unit, {line.data(), summary_line(rows, line)});
  put_resampled(
      rows, [](std::string_view resampled) { write_or_report(records::output_unit, resampled); });
}

void convert_sink::input_failed(int, records::outcome failure) {
  report::report_record_failure(records::input_unit, failure);
}

void convert_sink::finish() { report::stop_run(); }

}  // namespace resample
