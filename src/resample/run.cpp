// SPDX-License-Identifier: Apache-2.0
#include "resample/run.h"

#include <array>
#include <cstdint>
#include <span>

#include "base/floating_point.h"
#include "records/fields.h"
#include "records/unit.h"
#include "report/failure.h"
#include "resample/blocks.h"

namespace resample {
namespace {

using records::field_value;
using records::outcome;

// Every statement but the row read handles no failure: a failure is reported
// and ends the run.
void require(int unit, outcome result) {
  if (!result.is_done()) report::report_record_failure(unit, result);
}

void open_or_end(int unit, const char* name, records::open_status status) {
  const outcome opened = records::open_unit(unit, name, status);
  if (!opened.is_done()) report::report_open_failure(unit, opened);
}

void copy_header() {
  require(records::input_unit, read_header());
  const field_value text{std::span<const char>{FILE1}};
  require(records::output_unit,
          records::write_fields(records::output_unit, records::header_list, {&text, 1}));
}

void write_summary(int n) {
  const summary_values summary = summarise(n);
  const field_value values[] = {std::int32_t{n}, summary.deltaz, summary.first_step};
  require(records::standard_output_unit,
          records::write_fields(records::standard_output_unit, records::summary_list, values));
}

// Editing numbers is most of the run's work, and every resampled record of a
// block repeats x and y: their fields are edited once, z's for each record.
void write_resampled() {
  constexpr int width = records::resampled_width;
  constexpr int digits = records::resampled_digits;
  // The record and its line feed, written from here as they stand.
  std::array<char, 3 * width + 1> line;
  records::edit_fixed_out(X[0], width, digits, line.data());
  records::edit_fixed_out(Y[0], width, digits, line.data() + width);
  line.back() = '\n';
  for (int k = 1; k <= resampled_points; ++k) {
    records::edit_fixed_out<width, digits>(resampled_z(k), line.data() + 2 * width);
    require(records::output_unit,
            records::write_line(records::output_unit, {line.data(), line.size()}));
  }
}

}  // namespace

void refuse_standard_output_on(int unit) {
  // Standard error first: its refusal has nowhere to go but that file, so it
  // is the status alone.
  if (records::standard_error_is(unit))
    report::end_run(base::number_of(base::message::cannot_overwrite));
  bool same = false;
  require(records::standard_output_unit, records::standard_output_is(unit, same));
  if (same) {
    report::report_severe(base::message::cannot_overwrite,
                          {records::standard_output_unit, records::unit_path(unit)});
  }
}

void run() {
  base::set_run_floating_point_mode();
  open_or_end(records::input_unit, input_name, records::open_status::old_file);
  // Before the output is created: a refused run leaves no file behind.
  refuse_standard_output_on(records::input_unit);
  open_or_end(records::output_unit, output_name, records::open_status::unknown);
  // An output linked to the input would overwrite the input while it is read.
  if (records::same_file(records::input_unit, records::output_unit)) {
    report::report_severe(base::message::cannot_overwrite,
                          {records::output_unit, records::unit_path(records::output_unit)});
  }
  refuse_standard_output_on(records::output_unit);

  copy_header();
  copy_header();
  for (int block = 1; block <= block_count; ++block) {
    copy_header();
    const block_rows rows = read_rows();
    require(records::input_unit, rows.failure);
    write_summary(rows.n);
    write_resampled();
  }
  report::stop_run();
}

}  // namespace resample
