// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstddef>
#include <span>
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

// What the run holds of the block being read: its header, as the first 80
// columns of the record, and its rows, row j of the block at element j - 1.
// The arrays cover every row the row loop can read, so a long block
// overwrites nothing else. One record lives in static storage for the whole
// run and is never cleared: a short block leaves later elements as earlier
// blocks set them, and a block of 0 or 1 rows writes what they left.
struct block_data {
  std::array<double, max_rows> x{};
  std::array<double, max_rows> y{};
  std::array<double, max_rows> z{};
  std::array<char, records::header_width> header{};
};

// Fetches the next record of unit 2 into data.header as an 80-column text
// field. The outcome of the read; the header is unchanged unless it is done.
records::outcome read_header(block_data& data);

// Fetches the next record of unit 2 as it stands, for the check's look at
// what follows the last block: the outcome of the read; `record` as
// read_record leaves it, and `number` its record number.
records::outcome read_trailing_record(std::string_view& record, long long& number);

// What ended a block's rows.
enum class rows_end {
  next_header,  // a record that does not read as a row; it is read again as the next header
  end_of_file,
  row_limit,  // max_rows rows read; the last of them is read again as the next header
};

struct block_rows {
  int n = 0;  // rows read into x, y, z
  rows_end end = rows_end::end_of_file;
  // The record read again as the next header (next_header, row_limit), or 0.
  long long read_again = 0;
  // A failure the run does not handle (the row read failing for another
  // reason than the block's end, or the step back): to be reported. Done
  // otherwise.
  records::outcome failure = records::outcome::done();
};

// Before each read of a row, the observer is told the number of the first
// record the read fetches; then the reader tells it what it fetched and took.
class row_observer : public records::list_observer {
 public:
  virtual void read_starts_at(long long record) = 0;
};

// Reads rows into data.x, y, z until a record does not read as a row, the file
// ends or max_rows rows are in; then steps unit 2 back one record unless the
// file ended, so that the record read last is read again as the next header.
// Every read of a row, the one that ends the rows included, is told to
// `observer` when there is one (the check's account of the rows).
block_rows read_rows(block_data& data, row_observer* observer = nullptr);

// A header as the pass hands it to a mode: block 0 for each of the two
// titles, else the block's number; its record's number and bytes as read;
// the 80-column field the run writes.
struct header_view {
  int block = 0;
  long long record = 0;
  std::string_view bytes;
  std::span<const char, records::header_width> field;
};

// A block's rows as the pass hands them to a mode: rows 1 to n of x, y, z
// are the block's, the elements after them as earlier blocks left them
// (the run reads row 1 and 2 of a block of 0 or 1 rows all the same).
struct block_view {
  int block = 0;
  long long header_record = 0;  // the record of the block's header
  int n = 0;
  rows_end end = rows_end::end_of_file;
  long long read_again = 0;  // as in block_rows
  std::span<const double, max_rows> x;
  std::span<const double, max_rows> y;
  std::span<const double, max_rows> z;
};

// The summary's two z differences for a block of n rows: deltaz, the z extent
// from the first row to the last (0 without rows), and first_step, Z(2) - Z(1).
struct summary_values {
  double deltaz;
  double first_step;
};
summary_values summarise(std::span<const double, max_rows> z, int n);

// The z distance between resampled points.
inline constexpr double z_step = 0.2;

// z of resampled point k (1 to resampled_points): one rounded product, then one
// rounded sum, under the run's floating-point mode (the build never contracts
// them into one fused operation). Inline: the run computes one per record.
// z1 is the block's first z.
inline double resampled_z(double z1, int k) {
  const double d = static_cast<double>(k - 1);
  const double step = d * z_step;
  return step + z1;
}

}  // namespace resample
