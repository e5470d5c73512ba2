// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

// Text appended to a fixed buffer, cut at its capacity: whatever does not fit
// is dropped, and nothing is ever written past the buffer's end. Every append
// is allocation-free and locale-free (memcpy and integer to_chars), so the
// failure report and the traceback use it inside the signal handler.
//
//   char bytes[12];
//   fixed_text out(bytes);
//   out.put("n = ").decimal(-42).put(" 0x").hex(255, 4, hex_case::lower);
//   out.view() -> "n = -42 0x00"  (cut: "ff" did not fit)

namespace base {

enum class hex_case { lower, upper };

class fixed_text {
 public:
  // Appends to buffer[used, buffer.size()); `used` is at most buffer.size().
  explicit fixed_text(std::span<char> buffer, std::size_t used = 0)
      : data_(buffer.data()), capacity_(buffer.size()), used_(used) {}

  fixed_text& put(std::string_view text) {
    const std::size_t n = std::min(text.size(), capacity_ - used_);
    if (n != 0) std::memcpy(data_ + used_, text.data(), n);
    used_ += n;
    cut_ = cut_ || n != text.size();
    return *this;
  }
  fixed_text& put(char c) { return put(std::string_view(&c, 1)); }
  fixed_text& repeat(char c, std::size_t count) {
    while (count-- > 0 && !cut_)
      put(c);
    return *this;
  }
  fixed_text& decimal(long long value) {
    char digits[24];
    const char* end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    // At most sizeof digits, which the optimiser cannot see through to_chars.
    const auto length = std::min(static_cast<std::size_t>(end - digits), sizeof digits);
    return put(std::string_view(digits, length));
  }
  // Exactly `digits` hex digits (at most 16) of `value`, leading zeros
  // included and higher digits dropped.
  fixed_text& hex(std::uint64_t value, int digits, hex_case letters) {
    const char* alphabet = letters == hex_case::upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char text[16];
    const auto count = static_cast<std::size_t>(std::clamp(digits, 0, 16));
    for (std::size_t i = count; i > 0; --i) {
      text[i - 1] = alphabet[value & 0xF];
      value >>= 4;
    }
    return put(std::string_view(text, count));
  }

  // Text from outside the program (an argument, a record of the input) as a
  // line may show it: at most `columns` bytes, each control character as
  // '?', and never the first part of a UTF-8 character whose rest was cut
  // off. True when the text was cut.
  //   put_shown("ab\tc", 3) -> "ab?", true
  bool put_shown(std::string_view text, std::size_t columns) {
    std::size_t n = std::min(text.size(), columns);
    if (n < text.size()) {
      while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    }
    for (const char c : text.substr(0, n)) {
      const auto byte = static_cast<unsigned char>(c);
      put(byte < 0x20 || byte == 0x7F ? '?' : c);
    }
    return n < text.size();
  }

  // True once an append was cut: from then on nothing more fits.
  bool cut() const { return cut_; }
  std::size_t size() const { return used_; }
  std::string_view view() const { return {data_, used_}; }
  void clear() {
    used_ = 0;
    cut_ = false;
  }

 private:
  char* data_;
  std::size_t capacity_;
  std::size_t used_;
  bool cut_ = false;
};

// A fixed_text with its own bytes. Not copyable: the text points into them.
template <std::size_t capacity>
class fixed_text_buffer : public fixed_text {
 public:
  fixed_text_buffer() : fixed_text(bytes_) {}
  fixed_text_buffer(const fixed_text_buffer&) = delete;
  fixed_text_buffer& operator=(const fixed_text_buffer&) = delete;

 private:
  char bytes_[capacity];
};

}  // namespace base
