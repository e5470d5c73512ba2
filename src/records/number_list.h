// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <span>

#include "records/outcome.h"

// Reads one free-form list of numbers from a unit into `items`: values
// separated by blanks, tabs, commas or record ends, spread over as many
// records as needed; null values (commas) and a slash leave items as they
// are; "r*value" repeats a value. The rest of the last record fetched is
// dropped.
//
// Outcomes: done; end of file when the file ends before every item has a
// value; error 59 (syntax) or 64 (conversion) with the unit standing after
// the offending record, which step_back then delivers again; 41 when the
// text area cannot be had; 39 or 98 from the record layer. Items before the
// failing one keep what they received.
//
//   "1.5 2.5 3.5" -> done, 1.5 2.5 3.5     "ZONE A" -> error 59, untouched

namespace records {

outcome read_number_list(int unit, std::span<double> items);

}  // namespace records
