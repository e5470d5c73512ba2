// SPDX-License-Identifier: Apache-2.0
#pragma once

// The fixed-column field a finite double should become, from glibc's
// snprintf and the field rules, written apart from the editor it checks.
// Free of GoogleTest, so that the fuzz targets use it too.
//
// Oracle assumption: snprintf("%.*f") prints the exact binary value of a
// finite double correctly rounded to the requested places (glibc does, under
// round-to-nearest, with ties to even). The field rules (no sign on a rounded
// zero, the 0 before the point only when it fits, right-justification, the
// asterisk fill) are applied to its text here. Exact halfway values may take
// either neighbour; every other value has one right answer.

#include <string>
#include <string_view>

namespace test_support {

struct fixed_field_expectation {
  std::string rounded;  // the field of the correctly rounded value
  // For a value exactly halfway between two multiples of the last place:
  // the fields of the two neighbours, either of which is right. Empty
  // otherwise.
  std::string down;
  std::string up;

  bool accepts(std::string_view field) const {
    return field == rounded || (!down.empty() && (field == down || field == up));
  }
};

// What the field of `width` columns with `digits` places may hold for a
// finite `value`.
fixed_field_expectation expected_fixed_field(double value, int width, int digits);

// True when `value` lies exactly halfway between two multiples of
// 10^-digits: an odd multiple of 2^-(digits+1). Decided on the bits, so that
// no arithmetic (or the run's denormals-are-zero) can disturb it.
bool exactly_halfway(double value, int digits);

// snprintf("%.*f") of the value: every digit for the message of a mismatch.
std::string printed(double value, int digits);

}  // namespace test_support
