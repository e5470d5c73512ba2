// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "base/fixed_text.h"

// Where the check's lines go, each handed over without its line feed: the
// judgement (judgement.h) writes its table to the line sink its mode gives it.

namespace resample {

// The longest line the check builds; longer text is cut at this width.
inline constexpr std::size_t line_width = 400;
using line_text = base::fixed_text_buffer<line_width>;

// Never destroyed through this interface (no virtual destructor, as sink).
class line_sink {
 public:
  virtual void put_line(std::string_view line) = 0;
};

// Each line as one record on standard output; a failed write is reported and
// ends the process.
class standard_output_lines final : public line_sink {
 public:
  void put_line(std::string_view line) override;
};

// Each line on standard error.
class standard_error_lines final : public line_sink {
 public:
  void put_line(std::string_view line) override;
};

// Holds the lines handed to it (up to `capacity`, the rest dropped) until
// release(), which hands them to `to`; from then on each line goes straight
// there.
template <std::size_t capacity>
class held_lines final : public line_sink {
 public:
  explicit held_lines(line_sink& to) : to_(to) {}

  void put_line(std::string_view line) override {
    if (released_) {
      to_.put_line(line);
    } else if (held_ < capacity) {
      lines_[held_].clear();
      lines_[held_++].put(line);
    }
  }
  void release() {
    for (std::size_t i = 0; i < held_; ++i)
      to_.put_line(lines_[i].view());
    held_ = 0;
    released_ = true;
  }

 private:
  line_sink& to_;
  std::array<line_text, capacity> lines_;
  std::size_t held_ = 0;
  bool released_ = false;
};

}  // namespace resample
