// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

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
// byte after a comma, slash, parenthesis, quotation mark or logical letter.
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

// The list reader's verdict where the grammar stopped at a byte that is not
// a terminator, or with a sign still waiting for its digits; and the words.
void finish_list_token(number_token& token, const char* last);
void scan_word(number_token& token, const char* last);
// Whether the digits of [first, last) with a point at most once, more than
// 19 of them, hold more than 19 significant ones.
bool has_many_significant_digits(const char* first, const char* last);

// Adds the run of digits at `p` to `significand`, modulo 2^64, and returns
// its end.
[[gnu::always_inline]] inline const char* digit_run(const char* p, const char* last,
                                                    std::uint64_t& significand) {
  std::uint64_t value = significand;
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
  number_token token;
  token.first = first;
  const char* p = first;
  if (p != last && grammar::is_sign(*p)) {
    token.negative = *p == '-';
    token.plus = !token.negative;
    ++p;
  }
  if (p != last && grammar::is_word_letter(*p)) {
    token.form = grammar::fold_upper(*p) == grammar::infinity_word.front() ? number_form::infinity
                                                                           : number_form::nan;
    token.integer_first = token.integer_last = token.fraction_first = token.fraction_last = p;
    scan_detail::scan_word(token, last);
    return token;
  }

  token.integer_first = p;
  p = scan_detail::digit_run(p, last, token.significand);
  token.integer_last = token.fraction_first = token.fraction_last = p;
  if (p != last && *p == grammar::point) {
    token.point = true;
    token.fraction_first = ++p;
    p = scan_detail::digit_run(p, last, token.significand);
    token.fraction_last = p;
  }
  const std::int64_t digits =
      (token.integer_last - token.integer_first) + (token.fraction_last - token.fraction_first);
  if (digits == 0) {
    // Not a number's text, wherever it goes on.
    token.stop = p;
    scan_detail::finish_list_token(token, last);
    return token;
  }
  if (digits > significand_digits) {
    token.many_digits = scan_detail::has_many_significant_digits(token.integer_first, p);
  }

  // The exponent: a letter, an optional sign and any number of digits; or a
  // sign and at least one digit.
  token.valid = true;
  bool waiting = false;  // a sign still without its digits
  if (p != last) {
    const grammar::char_class mark = grammar::class_of(*p);
    if (mark == grammar::char_class::exponent || mark == grammar::char_class::sign) {
      token.exponent_mark = *p;
      if (mark == grammar::char_class::exponent) ++p;
      bool exponent_negative = false;
      if (p != last && grammar::is_sign(*p)) {
        token.exponent_sign = *p;
        exponent_negative = *p == '-';
        ++p;
      }
      const char* const exponent_first = p;
      std::int64_t exponent = 0;
      for (; p != last && grammar::is_digit(*p); ++p) {
        exponent = std::min(exponent * 10 + (*p - '0'), exponent_ceiling);
      }
      token.exponent_digits = p - exponent_first;
      token.exponent = exponent_negative ? -exponent : exponent;
      waiting = token.exponent_sign != 0 && token.exponent_digits == 0;
      // A letter needs no digits after it; a bare sign does.
      token.valid = !(waiting && mark == grammar::char_class::sign);
    }
  }
  token.stop = p;
  if (!waiting && (p == last || grammar::is_terminator(*p))) {
    token.kind = token_kind::number;
    token.end = p;
    return token;
  }
  scan_detail::finish_list_token(token, last);
  return token;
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
