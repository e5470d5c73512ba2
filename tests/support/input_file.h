// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test_support {

// The files a run reads and writes, in its working directory.
inline constexpr char input_file_name[] = "extract_lines_forvelocity.dat";
inline constexpr char output_file_name[] = "extract_lines_forvelocitynew.dat";

struct point {
  double x, y, z;
};

// A data row as the input holds it: three numbers written as texts that read
// back exactly, or a record written as it stands (rows of chosen number texts,
// malformed rows, anything at all).
struct input_row {
  // Implicit, so that a test writes a row of numbers as a point.
  input_row(const point& numbers) : value(numbers) {}
  explicit input_row(std::string text) : record(std::move(text)) {}

  // The record, without its line end.
  std::string text() const;

  std::optional<point> value;  // for a row of numbers
  std::string record;          // for a row written as it stands
};

struct input_block {
  std::string header;
  std::vector<input_row> rows;
};

// An input file as a test writes it: two file header records, then blocks of
// a header record and rows. It describes what is written, not what the run
// reads: a block may hold malformed rows, and blocks past the eleventh or
// records the run never reaches are written like any other.
struct input_file {
  input_file(std::string first, std::string second)
      : first_header(std::move(first)), second_header(std::move(second)) {}

  // Starts a block; the records that follow belong to it.
  input_file& block(std::string header);
  // A row of numbers in the current block.
  input_file& row(const point& numbers);
  // A row of three number texts joined by `separator` (blanks, tabs or a
  // comma; nothing when the texts carry their own leading blanks).
  input_file& row(std::string_view x, std::string_view y, std::string_view z,
                  std::string_view separator = " ");
  // A record written as it stands, in the current block.
  input_file& record(std::string text);
  // Applies `step` to the file: a test's own pattern of blocks or rows,
  // within a chain of calls.
  template <typename Step>
  input_file& with(Step step) {
    step(*this);
    return *this;
  }
  // The last record ends without a line feed.
  input_file& without_final_line_feed();
  // Every record ends with a carriage return and a line feed.
  input_file& crlf();

  // The file's bytes.
  std::string bytes() const;

  std::string first_header;
  std::string second_header;
  std::vector<input_block> blocks;
  bool final_line_feed = true;
  bool crlf_line_ends = false;
};

// The bytes of a file under the repository's examples/ directory.
std::string example_file(std::string_view relative);

}  // namespace test_support
