// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "records/fields.h"
#include "resample/blocks.h"
#include "resample/lines.h"

// What the run would write, kept in memory byte for byte, for the modes that
// write nothing until the whole input is read (--strict) or write nothing at
// all (--verify).

namespace resample {

class kept_output {
 public:
  // After each header read: the two titles and each block's.
  void keep_header(const header_view& header);
  // After each block's rows: its summary and its 300 records.
  void keep_block(const block_view& rows);

  // All the kept lines for the output file (at most 202,353 bytes), and for
  // standard output.
  std::string_view output() const { return {output_.data(), output_length_}; }
  std::string_view summaries() const { return {summaries_.data(), summaries_length_}; }

  static constexpr std::size_t output_size = output_length;
  static constexpr std::size_t summaries_size = block_count * records::summary_line_length;

 private:
  std::array<char, output_size> output_;
  std::size_t output_length_ = 0;
  std::array<char, summaries_size> summaries_;
  std::size_t summaries_length_ = 0;
};

}  // namespace resample
