// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "records/number_grammar.h"

// The one scan of a value's text. It reads each byte of a number once and
// gives one result that serves everyone: the list reader (what the value is
// and where the list goes on), the fast conversion and the exact conversion
// (the number's parts), and the account a reader gives of what it read.
// Inline, so that the list reader reads an ordinary number without a call;
// the rare cases are out of line in number_scan.cpp.

namespace records {

// What a value's text is to the list reader.
enum class token_kind : std::uint8_t {
  number,          // a number the conversion takes whole, up to a terminator or the record end
  refused_number,  // a number's text the conversion refuses: "1-2-3", "INFx", "NaN(a-1)"
  repeat_count,    // a number's text followed by an asterisk, which `end` points at
  broken,          // not a number's text: it breaks the rules at `end` ("1.2.3", "12abc", "+")
  null,            // a comma
  slash,           // a slash
  pair_open,       // a left parenthesis
  pair_close,      // a right parenthesis
  character,       // an apostrophe or a quotation mark: a character constant begins
  logical,         // T or F in either case, or a point before one of them
};

// Which grammar form the text after the sign follows.
enum class number_form : std::uint8_t {
  decimal,   // digits with at most one point and an optional exponent (or no digits at all)
  infinity,  // begins with I: INF or INFINITY
  nan,       // begins with N: NAN with an optional tag
};

// A NaN's tag: none, closed by its ')', or opened and then cut by the end of
// the text or broken by a byte no tag holds.
enum class nan_tag : std::uint8_t { none, closed, open };

// The result of a scan. Every field is set for every outcome; pointers point
// into the scanned text.
//
// kind, end: the list reader's view. `end` is where the list goes on after
// the value: the terminator or record end after a number (for a NaN with a
// closed tag, its ')'); the asterisk of a repeat count; the byte a broken text
// breaks at (the record end when it ends before its number is whole); the
// byte after the first byte of a comma, slash, parenthesis, quotation mark
// or logical constant. Those values are no number's text: for them `stop` is
// `first`, `valid` false and every span empty at `first` (".T" included,
// though "." alone begins a number).
//
// The grammar's view, for the conversions (`first` up to `stop`):
//   first       the value's first byte, its sign if it has one
//   stop        one past the longest beginning of the text that follows the
//               grammar's rules; the first byte that cannot continue a number
//   valid       [first, stop) is a whole number: 1.5e3, 1e, 1e+, 1.0+5, INF,
//               INFINITY, NAN, NAN(tag). False for "", "+", ".", "1+", "IN",
//               "INFIN", "NaN(a" and every text that is not a number's
//   negative    a minus sign was written; plus: a plus sign was written
//   form        decimal, infinity or nan, from the first byte after the sign
//   tag         a NaN's tag (none for every other form)
// For the decimal form (empty spans and zeros for the words):
//   integer_first, integer_last    the digits before the point
//   fraction_first, fraction_last  the digits after the point (both at
//                                  integer_last when there is no point)
//   point        a point was written
//   significand  the digits of both spans as one integer, modulo 2^64
//   many_digits  more than 19 significant digits (leading zeros do not count):
//                `significand` then is not the digits' value
//   exponent_mark  what begins the exponent: a letter D, E or Q as written,
//                  the bare sign of "1.0+5", or 0 for none
//   exponent_sign  the exponent's sign after its letter, or the bare sign; 0 for none
//   exponent_digits  how many digits the exponent has
//   exponent     the written exponent with its sign; its magnitude saturates
//                at exponent_ceiling, far beyond every exponent that matters
//
//   "4120867.977 1" -> number, end 11, stop 11, valid, significand 4120867977, exponent 0
//   "1.0+5"  -> number, exponent_mark '+', exponent 5    "1e+" -> broken at 3, but valid
//   "1-2-3"  -> refused_number, end 5, stop 3            "12*4" -> repeat_count, end 2
//   "NaN(a) 1" -> number, end 5 (its ')'), stop 6, tag closed
struct number_token {
  token_kind kind = token_kind::broken;
  number_form form = number_form::decimal;
  nan_tag tag = nan_tag::none;
  bool valid = false;
  bool negative = false;
  bool plus = false;
  bool point = false;
  bool many_digits = false;
  char exponent_mark = 0;
  char exponent_sign = 0;
  std::int64_t exponent_digits = 0;
  std::int64_t exponent = 0;
  std::uint64_t significand = 0;
  const char* first = nullptr;
  const char* stop = nullptr;
  const char* end = nullptr;
  const char* integer_first = nullptr;
  const char* integer_last = nullptr;
  const char* fraction_first = nullptr;
  const char* fraction_last = nullptr;
};

// Significant digits that a 64-bit significand always holds exactly.
inline constexpr std::int64_t significand_digits = 19;

// A written exponent saturates here: far beyond every magnitude that
// matters, and far from wrapping when the digit counts of the longest
// possible text are added to it.
inline constexpr std::int64_t exponent_ceiling = 100'000'000'000'000'000;

namespace scan_detail {

// A decimal scanned up to `stop` that is not whole at a terminator with at
// most 19 digits: whether it has many significant digits, and the list
// reader's verdict.
number_token finish_decimal(number_token token, const char* last);
// The words, from the letter at `letters`.
number_token scan_word(const char* first, const char* letters, const char* last, bool negative,
                       bool plus);

// Eight digits at a time. Where eight bytes of the text are left from `p`,
// one word gives the length of the run of digits there and their value,
// with no branch per digit; elsewhere, and past eight digits, byte by byte.

inline constexpr std::uint64_t each_byte(std::uint8_t byte) {
  return std::uint64_t{byte} * 0x0101010101010101;
}

// 10^0 to 10^8.
inline constexpr std::uint64_t digit_scale[9] = {1,       10,        100,        1'000,      10'000,
                                                 100'000, 1'000'000, 10'000'000, 100'000'000};

// How many of the word's bytes, from the first (the lowest), are digits, given
// the word less '0' in each byte. A digit byte becomes 0 to 9; any other byte
// becomes 10 or more, or borrows and gets its top bit set. A borrow or carry
// only runs towards later bytes and never out of a digit, so every byte up to
// the first that is no digit is told right; the bytes after it do not count.
[[gnu::always_inline]] inline int leading_digits(std::uint64_t values) {
  const std::uint64_t not_digit = (values | (values + each_byte(0x80 - 10))) & each_byte(0x80);
  return not_digit == 0 ? 8 : std::countr_zero(not_digit) / 8;
}

// The first `count` (1 to 8) digit values of the word as one number: moved
// to the top (zeros before them change nothing), then pairs of digits, pairs
// of pairs and the two halves, each step one product for every lane.
[[gnu::always_inline]] inline std::uint64_t digits_value(std::uint64_t values, int count) {
  values <<= 8 * (8 - count);
  // Each even byte: ten times its digit plus the next one, at most 99.
  values = values * 10 + (values >> 8);
  // The pairs at bytes 0 and 4 times 10^6 and 10^2, the pairs at bytes 2 and
  // 6 times 10^4 and 1, summed in the upper half of the products.
  constexpr std::uint64_t pair_lanes = 0x000000FF000000FF;
  constexpr std::uint64_t outer = 100 + (std::uint64_t{1'000'000} << 32);
  constexpr std::uint64_t inner = 1 + (std::uint64_t{10'000} << 32);
  return ((values & pair_lanes) * outer + ((values >> 16) & pair_lanes) * inner) >> 32;
}

// Adds the run of digits at `p` to `significand`, modulo 2^64, and returns
// its end.
[[gnu::always_inline]] inline const char* digit_run(const char* p, const char* last,
                                                    std::uint64_t& significand) {
  std::uint64_t value = significand;
  if (last - p >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    const std::uint64_t values = word - each_byte('0');
    const int count = leading_digits(values);
    if (count != 0) value = value * digit_scale[count] + digits_value(values, count);
    p += count;
    if (count < 8) {
      significand = value;
      return p;
    }
  }
  for (; p != last; ++p) {
    const std::uint64_t digit = static_cast<unsigned char>(*p) - std::uint64_t{'0'};
    if (digit > 9) break;
    value = value * 10 + digit;
  }
  significand = value;
  return p;
}

}  // namespace scan_detail

// Scans the number whose text begins at `first`, reading no byte at or past
// `last` (the record end, or the end of a text that is a number alone).
[[gnu::always_inline]] inline number_token scan_number(const char* first, const char* last) {
  const char* p = first;
  bool negative = false;
  bool plus = false;
  if (p != last && grammar::is_sign(*p)) {
    negative = *p == '-';
    plus = !negative;
    ++p;
  }
  if (p != last && grammar::is_word_letter(*p)) [[unlikely]] {
    return scan_detail::scan_word(first, p, last, negative, plus);
  }

  const char* const integer_first = p;
  std::uint64_t significand = 0;
  p = scan_detail::digit_run(p, last, significand);
  const char* const integer_last = p;
  const char* fraction_first = p;
  bool point = false;
  if (p != last && *p == grammar::point) {
    point = true;
    fraction_first = ++p;
    p = scan_detail::digit_run(p, last, significand);
  }
  const std::ptrdiff_t digits = (integer_last - integer_first) + (p - fraction_first);
  const char* const fraction_last = p;
  // The token as far as the scan went; with constants for a number without
  // an exponent, so that the common number is written with the fewest stores.
  const auto scanned = [&](bool valid, char exponent_mark, char exponent_sign,
                           std::int64_t exponent_digits, std::int64_t exponent) {
    return number_token{.kind = token_kind::number,
                        .form = number_form::decimal,
                        .tag = nan_tag::none,
                        .valid = valid,
                        .negative = negative,
                        .plus = plus,
                        .point = point,
                        .many_digits = false,
                        .exponent_mark = exponent_mark,
                        .exponent_sign = exponent_sign,
                        .exponent_digits = exponent_digits,
                        .exponent = exponent,
                        .significand = significand,
                        .first = first,
                        .stop = p,
                        .end = p,
                        .integer_first = integer_first,
                        .integer_last = integer_last,
                        .fraction_first = fraction_first,
                        .fraction_last = fraction_last};
  };
  // A number of at most 19 digits, whole at a terminator or the record end,
  // is the common token; the rest is finished out of line.
  const bool few_digits = static_cast<std::uint64_t>(digits - 1) < significand_digits;
  const grammar::char_class after =
      p == last ? grammar::char_class::terminator : grammar::class_of(*p);
  if (few_digits && after == grammar::char_class::terminator) [[likely]] {
    return scanned(true, 0, 0, 0, 0);
  }
  if (digits == 0 ||
      (after != grammar::char_class::exponent && after != grammar::char_class::sign)) {
    return scan_detail::finish_decimal(scanned(digits != 0, 0, 0, 0, 0), last);
  }

  // The exponent: a letter, an optional sign and any number of digits; or a
  // sign and at least one digit.
  const char exponent_mark = *p;
  if (after == grammar::char_class::exponent) ++p;
  char exponent_sign = 0;
  if (p != last && grammar::is_sign(*p)) exponent_sign = *p++;
  const char* const exponent_first = p;
  std::int64_t exponent = 0;
  for (; p != last && grammar::is_digit(*p); ++p) {
    exponent = std::min(exponent * 10 + (*p - '0'), exponent_ceiling);
  }
  const std::int64_t exponent_digits = p - exponent_first;
  if (exponent_sign == '-') exponent = -exponent;
  const bool waiting = exponent_sign != 0 && exponent_digits == 0;
  // A letter needs no digits after it; a bare sign does.
  const bool valid = !(waiting && after == grammar::char_class::sign);
  if (few_digits && !waiting && (p == last || grammar::is_terminator(*p))) {
    return scanned(valid, exponent_mark, exponent_sign, exponent_digits, exponent);
  }
  return scan_detail::finish_decimal(
      scanned(valid, exponent_mark, exponent_sign, exponent_digits, exponent), last);
}

// Scans the value that begins at `first` (first < last) for the list reader:
// the characters that are values or begin one by themselves, else a number.
[[gnu::always_inline]] inline number_token scan_token(const char* first, const char* last) {
  const auto single = [first](token_kind kind) {
    number_token token;
    token.kind = kind;
    token.first = token.stop = first;
    token.end = first + 1;
    token.integer_first = token.integer_last = token.fraction_first = token.fraction_last = first;
    return token;
  };
  const auto logical_letter = [](char c) { return c == 'T' || c == 'F' || c == 't' || c == 'f'; };
  const grammar::char_class kind = grammar::class_of(*first);
  if (kind == grammar::char_class::digit || kind == grammar::char_class::sign) [[likely]] {
    return scan_number(first, last);
  }
  switch (*first) {
    case ',': return single(token_kind::null);
    case '/': return single(token_kind::slash);
    case '(': return single(token_kind::pair_open);
    case ')': return single(token_kind::pair_close);
    case '\'':
    case '"': return single(token_kind::character);
    case '.':
      if (last - first > 1 && logical_letter(first[1])) return single(token_kind::logical);
      break;
    default:
      if (logical_letter(*first)) return single(token_kind::logical);
      break;
  }
  return scan_number(first, last);
}

}  // namespace records
