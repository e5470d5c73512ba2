// SPDX-License-Identifier: Apache-2.0
#include "records/decimal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <system_error>

#include "records/exact_paths.h"
#include "records/number_grammar.h"
#include "records/plain_decimal.h"

namespace records {
namespace {

constexpr std::uint64_t sign_bit = 0x8000000000000000;
constexpr std::uint64_t infinity_bits = 0x7FF0000000000000;
constexpr std::uint64_t quiet_nan_bits = 0x7FF8000000000000;

// Longer texts skip the direct call to from_chars, so that the digit cut
// below, not the rounding core, bounds the work spent on a huge significand.
constexpr std::size_t direct_length_limit = 64;

// Significant digits handed to the rounding core; of any further digits only
// one fact is kept, by appending a digit 1: whether one of them is not zero.
// The cut is exact. Every midpoint between two neighbouring doubles
// (subnormals and the overflow threshold included) is an odd multiple of
// 2^-1075 below 2^1024 and has at most 767 significant digits. Take a number
// x of the decade [10^(m-1), 10^m) and its cut t, a multiple of u = 10^(m-800)
// with t <= x < t + u. A midpoint of that decade is a multiple of 10^(m-767),
// hence of u, so none lies strictly between t and t + u. When x == t it is
// passed whole; otherwise x and t + u/10 (the cut with its digit 1) both lie
// strictly inside (t, t + u), on the same side of every midpoint, and round
// to the same double.
constexpr std::size_t kept_digits = 800;

// Decimal magnitudes (significant digits plus scale) outside this range
// cannot come near a finite nonzero double: 10^309 exceeds the largest
// double, and anything below 10^-324 is less than half the smallest
// subnormal.
constexpr std::int64_t largest_magnitude = 309;
constexpr std::int64_t smallest_magnitude = -323;

// A written exponent saturates here: far beyond every magnitude that
// matters, and far from wrapping when the digit counts of the longest
// possible text are added to it.
constexpr std::int64_t exponent_ceiling = 100'000'000'000'000'000;

// Room for a minus sign, the kept digits, the sticky digit and an exponent
// no lower than "e-1124".
constexpr std::size_t canonical_size = 1 + kept_digits + 1 + 8;

double from_bits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// By bits, so that no flush mode or optimisation can touch the value.
double signed_zero(bool negative) { return from_bits(negative ? sign_bit : 0); }
double signed_infinity(bool negative) {
  return from_bits(infinity_bits | (negative ? sign_bit : 0));
}

// Not a number, stopped at `end`.
decimal_result invalid_at(const char* end) { return {0.0, end, decimal_status::invalid}; }

// The infinity words, after the sign; `first` is a letter I.
decimal_result convert_infinity(const char* first, const char* last, bool negative) {
  const std::size_t matched = grammar::word_match(first, last, grammar::infinity_long_word);
  const auto length = static_cast<std::size_t>(last - first);
  if (matched < grammar::infinity_word.size()) return invalid_at(first + matched);
  const double infinity = signed_infinity(negative);
  if (length == grammar::infinity_word.size()) return {infinity, last, decimal_status::ok};
  if (matched == grammar::infinity_long_word.size()) {
    if (length == matched) return {infinity, last, decimal_status::ok};
    return {infinity, first + matched, decimal_status::invalid};
  }
  // INF then a byte that does not go on to INFINITY still reads as the
  // infinity, though not as a number; a cut or broken INFINITY does not.
  if (matched == grammar::infinity_word.size()) {
    return {infinity, first + matched, decimal_status::invalid};
  }
  return invalid_at(first + matched);
}

// The NaN word and its tag, after the sign; `first` is a letter N.
decimal_result convert_nan(const char* first, const char* last, bool plus) {
  const std::size_t matched = grammar::word_match(first, last, grammar::nan_word);
  if (matched < grammar::nan_word.size()) return invalid_at(first + matched);
  // The processor's own default NaN carries the sign bit; only a written
  // plus sign clears it.
  const double nan = from_bits(plus ? quiet_nan_bits : quiet_nan_bits | sign_bit);
  const char* after = first + matched;
  if (after == last) return {nan, last, decimal_status::ok};
  if (*after != grammar::tag_open) return {nan, after, decimal_status::invalid};
  const grammar::tag_scan tag = grammar::scan_nan_tag(after, last);
  if (tag.status == grammar::tag_status::closed && tag.end == last) {
    return {nan, last, decimal_status::ok};
  }
  return {nan, tag.end, decimal_status::invalid};
}

// A number after its sign as the scan found it: its first `kept` significant
// digits (at most kept_digits), whether a nonzero digit after them was
// dropped, and its decimal magnitude, the number of digits its integer part
// would have (significant digits plus exponent minus digits after the point).
struct scanned_number {
  const char* stop = nullptr;  // where the text broke the grammar; unused when valid
  bool valid = false;
  std::size_t kept = 0;
  bool sticky = false;
  bool zero = true;  // no nonzero digit
  std::int64_t magnitude = 0;
};

// Scans the digits, the point and the exponent of a number after its sign,
// storing the kept digits at `digits`. The written exponent and the digit
// counts are held in 64 bits with saturation, so nothing wraps.
scanned_number scan_number(const char* first, const char* last, char* digits) {
  scanned_number scan;
  std::int64_t significant = 0;      // digits from the first nonzero one on
  std::int64_t fraction_digits = 0;  // digits after the point
  bool any_digit = false;
  bool point = false;

  const char* p = first;
  for (; p != last; ++p) {
    const char c = *p;
    if (grammar::is_digit(c)) {
      any_digit = true;
      fraction_digits += point ? 1 : 0;
      if (significant == 0 && c == '0') continue;
      ++significant;
      if (scan.kept < kept_digits) {
        digits[scan.kept++] = c;
      } else if (c != '0') {
        scan.sticky = true;
      }
    } else if (c == grammar::point && !point) {
      point = true;
    } else {
      break;
    }
  }
  scan.stop = p;
  if (!any_digit) return scan;

  // The exponent: a letter, an optional sign and any number of digits; or a
  // sign and at least one digit. Where the text breaks these rules, or ends
  // before a bare sign has its digits, is where the scan stopped.
  std::int64_t exponent = 0;
  if (p != last) {
    bool letter = false;
    if (grammar::is_exponent_letter(*p)) {
      letter = true;
      ++p;
    }
    bool exponent_negative = false;
    if (p != last && grammar::is_sign(*p)) {
      exponent_negative = *p == '-';
      ++p;
    } else if (!letter) {
      scan.stop = p;
      return scan;
    }
    const char* exponent_digits = p;
    for (; p != last && grammar::is_digit(*p); ++p) {
      exponent = std::min(exponent * 10 + (*p - '0'), exponent_ceiling);
    }
    scan.stop = p;
    if (p != last || (!letter && p == exponent_digits)) return scan;
    if (exponent_negative) exponent = -exponent;
  }
  scan.valid = true;
  scan.zero = significant == 0;
  scan.magnitude = significant + exponent - fraction_digits;
  return scan;
}

// The double nearest to a valid scanned number. Its kept digits stand at
// canonical + 1; they become canonical text for the rounding core: the
// digits, the sticky digit, and an exponent that from_chars reads without
// trouble, with the sign in canonical[0].
decimal_result round_number(const scanned_number& scan, char* canonical, bool negative,
                            const char* last) {
  if (scan.zero) return {signed_zero(negative), last, decimal_status::ok};
  if (scan.magnitude > largest_magnitude) {
    return {signed_infinity(negative), last, decimal_status::overflow};
  }
  if (scan.magnitude < smallest_magnitude) {
    return {signed_zero(negative), last, decimal_status::ok};
  }

  char* digits = canonical + 1;
  std::size_t kept = scan.kept;
  if (scan.sticky) digits[kept++] = '1';
  char* end = digits + kept;
  *end++ = 'e';
  const auto scale = static_cast<int>(scan.magnitude - static_cast<std::int64_t>(kept));
  end = std::to_chars(end, canonical + canonical_size, scale).ptr;

  double value = 0;
  char* start = digits;
  if (negative) *--start = '-';
  const auto [stop, error] = std::from_chars(start, end, value);
  if (error == std::errc::result_out_of_range) {
    // The rounding core leaves the value alone when the result rounds
    // beyond the largest double or to zero.
    if (scan.magnitude > 0) return {signed_infinity(negative), last, decimal_status::overflow};
    return {signed_zero(negative), last, decimal_status::ok};
  }
  return {value, last, decimal_status::ok};
}

// A number after its sign: scanned, then, when the whole text is the number,
// rounded.
decimal_result convert_number(const char* first, const char* last, bool negative) {
  char canonical[canonical_size];
  const scanned_number scan = scan_number(first, last, canonical + 1);
  if (!scan.valid) return invalid_at(scan.stop);
  return round_number(scan, canonical, negative, last);
}

// The full grammar: the number forms with every exponent form, the words,
// and what from_chars leaves to us. Kept out of line so that the direct
// path stays a small leaf.
[[gnu::noinline]] decimal_result convert_fully(const char* first, const char* last) {
  const bool plus = first != last && *first == '+';
  const bool negative = first != last && *first == '-';
  const char* body = (plus || negative) ? first + 1 : first;
  if (body == last) return invalid_at(last);
  if (grammar::is_word_letter(*body)) {
    if (grammar::fold_upper(*body) == grammar::infinity_word.front()) {
      return convert_infinity(body, last, negative);
    }
    return convert_nan(body, last, plus);
  }
  return convert_number(body, last, negative);
}

}  // namespace

decimal_result decimal_to_double(const char* text, std::size_t length) {
  const char* last = text + length;
  const plain::number number = plain::convert(text, last);
  if (number.taken && number.end == last) return {number.value, last, decimal_status::ok};
  return decimal_to_double_exact(text, length);
}

decimal_result decimal_to_double_exact(const char* text, std::size_t length) {
  const char* last = text + length;
  // Ordinary texts (digits, a point, an exponent letter E) go to from_chars
  // as they stand, with a minus sign but without a plus sign, which it
  // refuses. Everything else, and what from_chars reports out of range,
  // takes the full scan.
  if (length != 0 && length <= direct_length_limit) {
    const bool plus = *text == '+';
    const char* body = (plus || *text == '-') ? text + 1 : text;
    if (body != last && (grammar::is_digit(*body) || *body == grammar::point)) {
      double value = 0;
      const auto [stop, error] = std::from_chars(plus ? body : text, last, value);
      if (error == std::errc{} && stop == last) return {value, last, decimal_status::ok};
    }
  }
  return convert_fully(text, last);
}

}  // namespace records
