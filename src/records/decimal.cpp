// SPDX-License-Identifier: Apache-2.0
#include "records/decimal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <system_error>

#include "base/floating_point.h"
#include "base/memory.h"
#include "records/exact_paths.h"
#include "records/number_scan.h"

namespace records {
namespace {

constexpr std::uint64_t sign_bit = 0x8000000000000000;
constexpr std::uint64_t infinity_bits = 0x7FF0000000000000;
constexpr std::uint64_t quiet_nan_bits = 0x7FF8000000000000;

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

// Room for a minus sign, the kept digits, the sticky digit, an exponent no
// lower than "e-1124" and the terminating null that strtod needs.
constexpr std::size_t canonical_size = 1 + kept_digits + 1 + 8 + 1;

double from_bits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// By bits, so that no flush mode or optimisation can touch the value.
double signed_zero(bool negative) { return from_bits(negative ? sign_bit : 0); }
double signed_infinity(bool negative) {
  return from_bits(infinity_bits | (negative ? sign_bit : 0));
}

// The kept digits of a decimal number and what the rest of them leaves: the
// first `kept` significant digits, stored at `digits`, whether a nonzero digit
// after them was dropped, and the decimal magnitude, the number of digits its
// integer part would have (significant digits plus exponent minus digits
// after the point).
struct kept_digits_of {
  std::size_t kept = 0;
  bool sticky = false;
  bool zero = true;  // no nonzero digit
  std::int64_t magnitude = 0;
};

// Gathers the digits of both spans of the token. Counts are held in 64 bits
// and the exponent saturates, so nothing wraps.
kept_digits_of keep_digits(const number_token& token, char* digits) {
  kept_digits_of result;
  std::int64_t significant = 0;
  const auto gather = [&](const char* first, const char* last) {
    for (const char* p = first; p != last; ++p) {
      if (significant == 0 && *p == '0') continue;
      ++significant;
      if (result.kept < kept_digits) {
        digits[result.kept++] = *p;
      } else if (*p != '0') {
        result.sticky = true;
      }
    }
  };
  gather(token.integer_first, token.integer_last);
  gather(token.fraction_first, token.fraction_last);
  result.zero = significant == 0;
  result.magnitude = significant + token.exponent - (token.fraction_last - token.fraction_first);
  return result;
}

// The double nearest to canonical text that std::from_chars called out of
// range below the normal doubles: a subnormal or a signed zero. libstdc++
// before 12 converts through strtod and calls every inexact subnormal out of
// range, leaving the value alone; glibc's strtod itself rounds it correctly
// (ties to even) and marks it with ERANGE, which says nothing more here.
// The text ends with the null at `text_end`; the run's flush bits are
// cleared for the call so that the result is the subnormal itself.
double below_normal(const char* text, char* text_end, bool negative) {
  *text_end = '\0';
  const int saved_errno = errno;
  double value = 0;
  {
    const base::subnormals_kept exact;
    value = std::strtod(text, nullptr);
  }
  errno = saved_errno;
  const auto bits = std::bit_cast<std::uint64_t>(value);
  // The result lies at or below the smallest normal double; an infinity, a
  // NaN or the other sign would be no answer, and the zero is then the
  // rounding core's own.
  if ((bits & infinity_bits) == infinity_bits || ((bits & sign_bit) != 0) != negative) {
    return signed_zero(negative);
  }
  return value;
}

// The double nearest to a whole decimal number. Its kept digits become
// canonical text for the rounding core: the digits, the sticky digit, and an
// exponent that from_chars reads without trouble, with the sign before them.
decimal_result round_decimal(const number_token& token) {
  const bool negative = token.negative;
  const char* const end = token.stop;
  char canonical[canonical_size];
  char* const digits = canonical + 1;
  const kept_digits_of number = keep_digits(token, digits);
  if (number.zero) return {signed_zero(negative), end, decimal_status::ok};
  if (number.magnitude > largest_magnitude) {
    return {signed_infinity(negative), end, decimal_status::overflow};
  }
  if (number.magnitude < smallest_magnitude) {
    return {signed_zero(negative), end, decimal_status::ok};
  }

  std::size_t kept = number.kept;
  if (number.sticky) digits[kept++] = '1';
  char* text_end = digits + kept;
  *text_end++ = 'e';
  const auto scale = static_cast<int>(number.magnitude - static_cast<std::int64_t>(kept));
  text_end = std::to_chars(text_end, canonical + canonical_size - 1, scale).ptr;

  double value = 0;
  char* start = digits;
  if (negative) *--start = '-';
  // The standard library's rounding core may allocate (libstdc++ 11 copies a
  // long text into a buffer from operator new), so a signal waits for it.
  const base::allocation_scope library_call;
  const auto [stop, error] = std::from_chars(start, text_end, value);
  if (error == std::errc::result_out_of_range) {
    // The rounding core leaves the value alone when the result rounds
    // beyond the largest double or to zero.
    if (number.magnitude > 0) return {signed_infinity(negative), end, decimal_status::overflow};
    return {below_normal(start, text_end, negative), end, decimal_status::ok};
  }
  return {value, end, decimal_status::ok};
}

// The processor's own default NaN carries the sign bit; only a written plus
// sign clears it.
double nan_of(const number_token& token) {
  return from_bits(token.plus ? quiet_nan_bits : quiet_nan_bits | sign_bit);
}

}  // namespace

decimal_result exact_conversion(const number_token& token) {
  switch (token.form) {
    case number_form::infinity:
      return {signed_infinity(token.negative), token.stop, decimal_status::ok};
    case number_form::nan: return {nan_of(token), token.stop, decimal_status::ok};
    case number_form::decimal: break;
  }
  return round_decimal(token);
}

decimal_result refused_conversion(const number_token& token) {
  double value = 0.0;
  if (token.form == number_form::infinity && token.valid) value = signed_infinity(token.negative);
  if (token.form == number_form::nan && (token.valid || token.tag == nan_tag::open)) {
    value = nan_of(token);
  }
  return {value, token.stop, decimal_status::invalid};
}

decimal_result decimal_to_double(const char* text, std::size_t length) {
  const char* const last = text + length;
  const number_token token = scan_number(text, last);
  if (!token.valid || token.stop != last) return refused_conversion(token);
  if (double value = 0; fast_conversion(token, value)) return {value, last, decimal_status::ok};
  return exact_conversion(token);
}

decimal_result decimal_to_double_exact(const char* text, std::size_t length) {
  const char* const last = text + length;
  const number_token token = scan_number(text, last);
  if (!token.valid || token.stop != last) return refused_conversion(token);
  return exact_conversion(token);
}

}  // namespace records
