// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <string_view>

#include "base/fixed_text.h"

// The check's findings, in the order they are found, each of one class:
//
//   error  what the run writes (output records or summaries) differs from
//          what the file plainly says, a record is lost, or the file
//          contradicts itself
//   note   unusual, but the run writes exactly what the file plainly says
//
// The table is bounded and allocates nothing; it is built on first use, so
// that a run without the check never touches its pages.

namespace resample {

enum class finding_class { error, note };

struct finding {
  finding_class of = finding_class::error;
  int block = 0;         // 0: none
  long long record = 0;  // 0: none
  const char* kind = nullptr;
  base::fixed_text_buffer<320> what;
};

// A new entry, its detail empty, for the caller to write. Past the table's
// end the entry is only counted (the table names how many went unlisted).
finding& add_finding(finding_class of, int block, long long record, const char* kind);
inline finding& add_error(int block, long long record, const char* kind) {
  return add_finding(finding_class::error, block, record, kind);
}
inline finding& add_note(int block, long long record, const char* kind) {
  return add_finding(finding_class::note, block, record, kind);
}

std::size_t error_count();
std::size_t note_count();
// The record of the first error or note of `kind`, or 0.
long long first_record_of(const char* kind);

// Writes the errors as "finding" lines under their "#finding" line, then the
// notes as "note" lines under "#note", each through `put` without its line
// feed; a class without entries writes nothing.
void write_findings(void (*put)(std::string_view line));
// Writes the note lines alone, without their "#note" line.
void write_notes(void (*put)(std::string_view line));

}  // namespace resample
