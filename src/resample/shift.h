// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "resample/blocks.h"
#include "resample/findings.h"

// The record that shifted the blocks. A stray record (a blank line after the
// titles, a third title, a comment, a line of column names, a header written
// twice) is read as a block header: its block has no rows, or the block
// before it ends early, and every block after it moves down by one. The
// findings of that shift describe its effects (short_block, row_count,
// unread_rows, missing_blocks); this account keeps the titles and headers as
// they come, tells the first that departs from the file's plain reading, and
// names it, with what it most likely is and the fix, in the first finding of
// the shift.
//
// The headers of one file share a shape: the same first word ("ZONE") and a
// T= or I= field. A header that does not share it, is blank, or repeats the
// header before it is the likely stray.

namespace resample {

// The shape of a file's block headers: their first word, where it is a word
// and the header has a T= or I= field.
struct header_shape {
  std::array<char, 16> word{};
  std::size_t length = 0;
  std::string_view view() const { return {word.data(), length}; }
  // Whether `text` begins with the same word and has a T= or I= field.
  bool shared_by(std::string_view text) const;
};

// The first word of `text` after blanks: up to a blank, tab, comma, '=' or
// quotation mark.
std::string_view first_word(std::string_view text);

class shift_account final {
 public:
  // A title (block 0) or block header as the pass hands it.
  void header(int block, long long record, std::string_view text);
  // The rows a block got.
  void rows(int block, int n);
  // The shape of the block headers seen so far, for a row's text to be held
  // to; empty until a header has one.
  const header_shape& shape() const { return shape_; }

  // Where findings name a shift of the blocks, their first names the stray
  // record that caused it, with what it most likely is and the fix.
  void name_cause(finding_table& findings) const;

 private:
  struct seen_record {
    int block = 0;
    long long record = 0;
    std::array<char, 64> text{};
    std::size_t length = 0;  // of text, at most its size
    bool blank = true;       // the whole record
    int rows = -1;           // of its block, -1 until they are read
    std::string_view view() const { return {text.data(), length}; }
  };
  struct stray {
    const seen_record* at = nullptr;
    const char* what = nullptr;
    const seen_record* copy_of = nullptr;  // a header written twice
    int alike = 0;                         // strays with the same text
    bool mend = false;                     // a row to mend, not a record to remove
  };
  stray find_stray() const;

  static constexpr std::size_t room = 2 + block_count;
  std::array<seen_record, room> seen_{};
  std::size_t count_ = 0;
  header_shape shape_;
};

}  // namespace resample
