#include "records/decimal.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <system_error>

namespace records {
namespace {

constexpr std::uint64_t sign_bit = 0x8000000000000000;
constexpr std::uint64_t infinity_bits = 0x7FF0000000000000;
constexpr std::uint64_t quiet_nan_bits = 0x7FF8000000000000;

// Longer texts skip the direct call to from_chars, so that the digit cut
// below, not the rounding core, bounds the work spent on a huge significand.
constexpr std::size_t direct_length_limit = 64;

// Significant digits handed to the rounding core; any further digit only
// counts as a sticky nonzero digit. The cut is exact: every midpoint between
// two neighbouring doubles (subnormals and the overflow threshold included)
// is an odd multiple of 2^-1075 below 2^1024 and has at most 767 significant
// decimal digits, so it lies on the grid of the first 767 digits of any
// number of its decade. A number cut to 800 digits, with a digit 1 appended
// when a dropped digit is not zero, therefore lies strictly between the same
// two neighbouring grid points as the full number, on the same side of every
// midpoint, and equals a midpoint only when the full number does. Both round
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

// Room for a minus sign, the kept digits, a sticky digit, and "e-1125".
constexpr std::size_t canonical_size = 1 + kept_digits + 1 + 8;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// ASCII letters only; other bytes come back changed but never equal to a
// lower-case letter that was not there.
char fold_case(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

bool is_exponent_letter(char c) {
  const char folded = fold_case(c);
  return folded == 'd' || folded == 'e' || folded == 'q';
}

bool is_tag_character(char c) {
  const char folded = fold_case(c);
  return is_digit(c) || (folded >= 'a' && folded <= 'z') || c == '_';
}

// Whether [first, last) begins with `word`, given in lower case.
bool begins_with_word(const char* first, const char* last, const char* word) {
  for (; *word != '\0'; ++first, ++word) {
    if (first == last || fold_case(*first) != *word) return false;
  }
  return true;
}

double from_bits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// By bits, so that no flush mode or optimisation can touch the value.
double signed_zero(bool negative) { return from_bits(negative ? sign_bit : 0); }
double signed_infinity(bool negative) {
  return from_bits(infinity_bits | (negative ? sign_bit : 0));
}

constexpr decimal_result invalid_text{0.0, decimal_status::invalid};

// A NaN tag: letters, digits and underscores from `first` up to a right
// parenthesis, which must be the text's last byte or lie beyond the text
// (within the record, when its end is known).
bool closes_tag(const char* first, const char* last, const char* record_end) {
  const char* limit = (record_end != nullptr && record_end > last) ? record_end : last;
  const char* p = first;
  while (p != limit && is_tag_character(*p)) ++p;
  if (p == limit || *p != ')') return false;
  return p + 1 >= last;
}

// The infinity and NaN words, after the sign.
decimal_result convert_word(const char* first, const char* last, const char* record_end,
                            bool negative, bool plus) {
  if (begins_with_word(first, last, "inf")) {
    const double infinity = signed_infinity(negative);
    const std::ptrdiff_t length = last - first;
    if (length == 3) return {infinity, decimal_status::ok};
    if (begins_with_word(first, last, "infinity")) {
      return {infinity, length == 8 ? decimal_status::ok : decimal_status::invalid};
    }
    if (fold_case(first[3]) != 'i') return {infinity, decimal_status::invalid};
    return invalid_text;
  }
  if (begins_with_word(first, last, "nan")) {
    // The processor's own default NaN carries the sign bit; only a written
    // plus sign clears it.
    const double nan = from_bits(plus ? quiet_nan_bits : quiet_nan_bits | sign_bit);
    if (last - first == 3) return {nan, decimal_status::ok};
    if (first[3] == '(' && closes_tag(first + 4, last, record_end)) {
      return {nan, decimal_status::ok};
    }
    return {nan, decimal_status::invalid};
  }
  return invalid_text;
}

// Scans a number after its sign into canonical text for the rounding core:
// at most `kept_digits` significant digits, a sticky digit, and an exponent
// that from_chars reads without trouble. The written exponent and the digit
// counts are held in 64 bits with saturation, so nothing wraps.
decimal_result convert_number(const char* first, const char* last, bool negative) {
  char canonical[canonical_size];
  char* digits = canonical + 1;
  std::size_t kept = 0;
  bool sticky = false;
  std::int64_t significant = 0;      // digits from the first nonzero one on
  std::int64_t fraction_digits = 0;  // digits after the point
  bool any_digit = false;
  bool point = false;

  const char* p = first;
  for (; p != last; ++p) {
    const char c = *p;
    if (is_digit(c)) {
      any_digit = true;
      fraction_digits += point ? 1 : 0;
      if (significant == 0 && c == '0') continue;
      ++significant;
      if (kept < kept_digits) {
        digits[kept++] = c;
      } else if (c != '0') {
        sticky = true;
      }
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!any_digit) return invalid_text;

  // The exponent: a letter, an optional sign and any number of digits; or a
  // sign and at least one digit.
  std::int64_t exponent = 0;
  if (p != last) {
    bool letter = false;
    if (is_exponent_letter(*p)) {
      letter = true;
      ++p;
    }
    bool exponent_negative = false;
    if (p != last && (*p == '+' || *p == '-')) {
      exponent_negative = *p == '-';
      ++p;
    } else if (!letter) {
      return invalid_text;
    }
    const char* exponent_digits = p;
    for (; p != last && is_digit(*p); ++p) {
      exponent = std::min(exponent * 10 + (*p - '0'), exponent_ceiling);
    }
    if (p != last || (!letter && p == exponent_digits)) return invalid_text;
    if (exponent_negative) exponent = -exponent;
  }

  if (significant == 0) return {signed_zero(negative), decimal_status::ok};
  const std::int64_t magnitude = significant + exponent - fraction_digits;
  if (magnitude > largest_magnitude) {
    return {signed_infinity(negative), decimal_status::overflow};
  }
  if (magnitude < smallest_magnitude) return {signed_zero(negative), decimal_status::ok};

  if (sticky) digits[kept++] = '1';
  char* end = digits + kept;
  *end++ = 'e';
  const auto scale = static_cast<int>(magnitude - static_cast<std::int64_t>(kept));
  end = std::to_chars(end, canonical + canonical_size, scale).ptr;

  double value = 0;
  char* start = digits;
  if (negative) *--start = '-';
  const auto [stop, error] = std::from_chars(start, end, value);
  if (error == std::errc::result_out_of_range) {
    // The rounding core leaves the value alone when the result rounds
    // beyond the largest double or to zero.
    if (magnitude > 0) return {signed_infinity(negative), decimal_status::overflow};
    return {signed_zero(negative), decimal_status::ok};
  }
  return {value, decimal_status::ok};
}

}  // namespace

decimal_result decimal_to_double(const char* text, std::size_t length, const char* record_end) {
  const char* first = text;
  const char* last = text + length;
  const bool plus = first != last && *first == '+';
  const bool negative = first != last && *first == '-';
  const char* body = (plus || negative) ? first + 1 : first;
  if (body == last) return invalid_text;

  // Ordinary texts (digits, a point, an exponent letter E) go to from_chars
  // as they stand, with a minus sign but without a plus sign, which it
  // refuses. Everything else, and what from_chars reports out of range,
  // takes the full scan.
  if ((is_digit(*body) || *body == '.') && length <= direct_length_limit) {
    double value = 0;
    const auto [stop, error] = std::from_chars(plus ? body : first, last, value);
    if (error == std::errc{} && stop == last) return {value, decimal_status::ok};
  }

  const char folded = fold_case(*body);
  if (folded == 'i' || folded == 'n') return convert_word(body, last, record_end, negative, plus);
  return convert_number(body, last, negative);
}

}  // namespace records
