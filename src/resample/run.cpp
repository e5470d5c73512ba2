// SPDX-License-Identifier: Apache-2.0
#include "resample/run.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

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

// The lines the run writes, built in `line` (room for max_line_length bytes):
// the header in FILE1, and the summary of a block of n rows.
std::size_t header_line(std::span<char> line) {
  const field_value text{std::span<const char>{FILE1}};
  return records::edit_line(records::header_list, {&text, 1}, line);
}

std::size_t summary_line(int n, std::span<char> line) {
  const summary_values summary = summarise(n);
  const field_value values[] = {std::int32_t{n}, summary.deltaz, summary.first_step};
  return records::edit_line(records::summary_list, values, line);
}

// Editing numbers is most of the run's work, and every resampled record of a
// block repeats x and y: their fields are edited once, z's for each record.
// `put` takes each line, its line feed included.
template <class Put>
void put_resampled(Put put) {
  constexpr int width = records::resampled_width;
  constexpr int digits = records::resampled_digits;
  std::array<char, records::resampled_line_length> line;
  records::edit_fixed_out(X[0], width, digits, line.data());
  records::edit_fixed_out(Y[0], width, digits, line.data() + width);
  line.back() = '\n';
  for (int k = 1; k <= resampled_points; ++k) {
    records::edit_fixed_out<width, digits>(resampled_z(k), line.data() + 2 * width);
    put(std::string_view{line.data(), line.size()});
  }
}

void write_to(int unit, std::string_view line) { require(unit, records::write_line(unit, line)); }

void copy_header() {
  require(records::input_unit, read_header());
  std::array<char, records::max_line_length> line;
  write_to(records::output_unit, {line.data(), header_line(line)});
}

void write_block(int n) {
  std::array<char, records::max_line_length> line;
  write_to(records::standard_output_unit, {line.data(), summary_line(n, line)});
  put_resampled([](std::string_view resampled) { write_to(records::output_unit, resampled); });
}

// What the run writes for a whole input, kept: two titles and eleven block
// headers, 300 records a block; a summary a block.
constexpr std::size_t kept_output_size =
    (2 + block_count) * records::header_line_length +
    std::size_t{block_count} * resampled_points * records::resampled_line_length;
constexpr std::size_t kept_summaries_size = block_count * records::summary_line_length;

// In the program's zeroed data: a run that keeps nothing never touches them.
std::array<char, kept_output_size> kept_output_bytes;
std::size_t kept_output_length = 0;
std::array<char, kept_summaries_size> kept_summary_bytes;
std::size_t kept_summaries_length = 0;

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
    write_block(rows.n);
  }
  report::stop_run();
}

void keep_header() {
  assert(kept_output_length + records::header_line_length <= kept_output_size);
  kept_output_length += header_line(std::span{kept_output_bytes}.subspan(kept_output_length));
}

void keep_block(int n) {
  assert(kept_summaries_length + records::summary_line_length <= kept_summaries_size);
  kept_summaries_length +=
      summary_line(n, std::span{kept_summary_bytes}.subspan(kept_summaries_length));
  put_resampled([](std::string_view line) {
    assert(kept_output_length + line.size() <= kept_output_size);
    std::copy(line.begin(), line.end(), kept_output_bytes.begin() + kept_output_length);
    kept_output_length += line.size();
  });
}

std::string_view kept_output() { return {kept_output_bytes.data(), kept_output_length}; }
std::string_view kept_summaries() { return {kept_summary_bytes.data(), kept_summaries_length}; }

}  // namespace resample
