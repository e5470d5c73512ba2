// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>

#include "base/fixed_text.h"
#include "resample/blocks.h"
#include "resample/finding_kinds.h"
#include "resample/line_sinks.h"

// The check's findings, in the order they are found, each of one class:
//
//   error  what the run writes (output records or summaries) differs from
//          what the file plainly says, a record is lost, or the file
//          contradicts itself
//   note   unusual, but the run writes exactly what the file plainly says
//
// The table is bounded and allocates nothing.

namespace resample {

enum class finding_class { error, note };

struct finding {
  finding_class of = finding_class::error;
  int block = 0;         // 0: none
  long long record = 0;  // 0: none
  finding_kind kind = finding_kind::records_lost;
  base::fixed_text_buffer<320> what;
};

// The shortest decimal that reads back as the same double, as the check's
// lines show numbers.
void put_shortest(base::fixed_text& out, double value);

class finding_table {
 public:
  // A new entry, its detail empty, for the caller to write. Past the table's
  // end the entry is only counted (the table names how many went unlisted).
  finding& add(finding_class of, int block, long long record, finding_kind kind);
  finding& add_error(int block, long long record, finding_kind kind) {
    return add(finding_class::error, block, record, kind);
  }
  finding& add_note(int block, long long record, finding_kind kind) {
    return add(finding_class::note, block, record, kind);
  }

  std::size_t errors() const { return errors_; }
  // The first listed error for which `pick` is true, or nullptr.
  template <class Pick>
  finding* first_error_where(Pick pick) {
    for (std::size_t i = 0; i < listed_; ++i) {
      finding& f = entries_[i].listed;
      if (f.of == finding_class::error && pick(f)) return &f;
    }
    return nullptr;
  }
  // The record of the first error or note of `kind`, or 0.
  long long first_record_of(finding_kind kind) const;

  // Writes the errors as "finding" lines under their "#finding" line, then
  // the notes as "note" lines under "#note"; a class without entries writes
  // nothing.
  void write(line_sink& out) const;
  // Writes the note lines alone, without their "#note" line.
  void write_notes(line_sink& out) const;

 private:
  void write_class(finding_class of, const char* name, std::size_t not_listed,
                   line_sink& out) const;

  // Each kind is listed at most once per block and class (a kind that meets
  // many rows counts them in its one line); the table is bounded all the same.
  static constexpr std::size_t max_findings = 24 * (block_count + 2);
  // An entry is built when it is added, so that a table that lists little
  // touches little of its memory; entries are never destroyed one by one,
  // which only a finding that holds nothing to release allows.
  static_assert(std::is_trivially_destructible_v<finding>);
  union entry {
    constexpr entry() {}
    finding listed;
  };
  std::array<entry, max_findings> entries_;
  finding not_listed_;
  std::size_t listed_ = 0;
  std::size_t errors_ = 0;
  std::size_t notes_ = 0;
  std::size_t errors_not_listed_ = 0;
  std::size_t notes_not_listed_ = 0;
};

}  // namespace resample
