#include "resample/run.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/floating_point.h"
#include "records/fields.h"
#include "records/number_list.h"
#include "records/unit.h"
#include "report/failure.h"

namespace resample {
namespace {

using records::field_value;
using records::outcome;

constexpr int block_count = 11;
constexpr int max_rows = 1000;
constexpr int resampled_points = 300;
constexpr double z_step = 0.2;

constexpr char input_name[] = "extract_lines_forvelocity.dat";
constexpr char output_name[] = "extract_lines_forvelocitynew.dat";

// Row j of the block being read is element j - 1. The arrays cover every row
// the row loop can read, so a long block overwrites nothing else. They are
// never cleared: a short block leaves later elements as earlier blocks set them.
std::array<double, max_rows> X{};
std::array<double, max_rows> Y{};
std::array<double, max_rows> Z{};
std::array<char, 80> FILE1{};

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
  const std::span<char> target{FILE1};
  require(records::input_unit,
          records::read_fields(records::input_unit, records::header_list, {&target, 1}));
  const field_value text{std::span<const char>{FILE1}};
  require(records::output_unit,
          records::write_fields(records::output_unit, records::header_list, {&text, 1}));
}

// Reads rows until one fails to read or the file ends; returns the count n.
// After a failed row the input is stepped back, so that the record that
// failed is read again as the next block header.
int read_rows() {
  int j = 1;
  for (; j <= max_rows; ++j) {
    double row[3] = {X[j - 1], Y[j - 1], Z[j - 1]};
    outcome result = records::read_number_list(records::input_unit, row);
    X[j - 1] = row[0];
    Y[j - 1] = row[1];
    Z[j - 1] = row[2];
    if (result.is_done()) continue;
    // The end of the file and a record that does not read as a row end the
    // block. A failing system read or a lack of memory says nothing about the
    // data: taken as the end of a block it would turn an I/O error into
    // wrong output and status 0, so it is reported like any other failure.
    const bool ends_block = result.kind == records::outcome_kind::end_of_file ||
                            result.name == records::message::syntax_error ||
                            result.name == records::message::conversion_error;
    if (!ends_block) report::report_record_failure(records::input_unit, result);
    result = report::accept_record_failure(records::input_unit, result);
    if (result.kind == records::outcome_kind::end_of_file) return j - 1;
    break;
  }
  require(records::input_unit, records::step_back(records::input_unit));
  return j - 1;
}

void write_summary(int n) {
  // deltaz: the z extent of the block, from its first row to its last.
  const double deltaz = Z[std::max(n, 1) - 1] - Z[0];
  const field_value values[] = {std::int32_t{n}, deltaz, Z[1] - Z[0]};
  require(records::standard_output_unit,
          records::write_fields(records::standard_output_unit, records::summary_list, values));
}

void write_resampled() {
  for (int k = 1; k <= resampled_points; ++k) {
    const double d = static_cast<double>(k - 1);
    const double step = d * z_step;
    const double z = step + Z[0];
    const field_value values[] = {X[0], Y[0], z};
    require(records::output_unit,
            records::write_fields(records::output_unit, records::resampled_list, values));
  }
}

}  // namespace

void run() {
  base::set_run_floating_point_mode();
  open_or_end(records::input_unit, input_name, records::open_status::old_file);
  open_or_end(records::output_unit, output_name, records::open_status::unknown);

  copy_header();
  copy_header();
  for (int block = 1; block <= block_count; ++block) {
    copy_header();
    const int n = read_rows();
    write_summary(n);
    write_resampled();
  }
  report::stop_run();
}

}  // namespace resample
