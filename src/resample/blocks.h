// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "records/fields.h"
#include "records/number_list.h"
#include "records/outcome.h"

// What the conversion and its check share: the run's data and the reading of
// the input, block by block, with one set of rules. Both read unit 2 only
// through these functions (the run and the check each open it).

namespace resample {

inline constexpr int block_count = 11;
inline constexpr int max_rows = 1000;
inline constexpr int resampled_points = 300;

inline constexpr char input_name[] = "extract_lines_forvelocity.dat";
inline constexpr char output_name[] = "extract_lines_forvelocitynew.dat";

// Row j of the block being read is element j - 1. The arrays cover every row
// the row loop can read, so a long block overwrites nothing else. They are
// never cleared: a short block leaves later elements as earlier blocks set them.
extern std::array<double, max_rows> X;
extern std::array<double, max_rows> Y;
extern std::array<double, max_rows> Z;
// Every header record passes through here, as its first 80 columns.
extern std::array<char, records::header_width> FILE1;

// Fetches the next record of unit 2 into FILE1 as an 80-column text field.
// The outcome of the read; FILE1 is unchanged unless it is done.
records::outcome read_header();

// Fetches the next record of unit 2 as it stands, for the check's look at
// what follows the last block: the outcome of the read; `record` as
// read_record leaves it.
records::outcome read_trailing_record(std::string_view& record);

// What ended a block's rows.
enum class rows_end {
  next_header,  // a record that does not read as a row; it is read again as the next header
  end_of_file,
  row_limit,  // max_rows rows read; the last of them is read again as the next header
};

struct block_rows {
  int n = 0;  // rows read into X, Y, Z
  rows_end end = rows_end::end_of_file;
  // A failure the run does not handle (the row read failing for another
  // reason than the block's end, or the step back): to be reported. Done
  // otherwise.
  records::outcome failure = records::outcome::done();
};

// Reads rows into X, Y, Z until a record does not read as a row, the file
// ends or max_rows rows are in; then steps unit 2 back one record unless the
// file ended, so that the record read last is read again as the next header.
// Every read of a row, the one that ends the rows included, is told to
// `observer` when there is one (the check's account of the rows).
block_rows read_rows(records::list_observer* observer = nullptr);

// The summary's two z differences for a block of n rows: deltaz, the z extent
// from the first row to the last (0 without rows), and first_step, Z(2) - Z(1).
struct summary_values {
  double deltaz;
  double first_step;
};
summary_values summarise(int n);

// The z distance between resampled points.
inline constexpr double z_step = 0.2;

// z of resampled point k (1 to resampled_points): one rounded product, then one
// rounded sum, under the run's floating-point mode (the build never contracts
// them into one fused operation). Inline: the run computes one per record.
inline double resampled_z(int k) {
  const double d = static_cast<double>(k - 1);
  const double step = d * z_step;
  return step + Z[0];
}

}  // namespace resample
