// SPDX-License-Identifier: Apache-2.0
#include "resample/findings.h"

#include <array>
#include <cstring>

#include "resample/blocks.h"

namespace resample {
namespace {

// Each kind is listed at most once per block and class (a kind that meets
// many rows counts them in its one line); the table is bounded all the same.
constexpr std::size_t max_findings = 24 * (block_count + 2);
std::size_t listed = 0;
std::size_t errors = 0;
std::size_t notes = 0;
std::size_t errors_not_listed = 0;
std::size_t notes_not_listed = 0;

std::array<finding, max_findings>& table() {
  static std::array<finding, max_findings> entries;
  return entries;
}

using line = base::fixed_text_buffer<400>;

void put_number_or_dash(base::fixed_text& out, long long value) {
  // 0 means no block or no record.
  if (value == 0) {
    out.put('-');
  } else {
    out.decimal(value);
  }
}

void write_class(finding_class of, const char* name, std::size_t not_listed,
                 void (*put)(std::string_view)) {
  for (std::size_t i = 0; i < listed; ++i) {
    const finding& f = table()[i];
    if (f.of != of) continue;
    line out;
    out.put(name).put('\t');
    put_number_or_dash(out, f.block);
    out.put('\t');
    put_number_or_dash(out, f.record);
    out.put('\t').put(f.kind).put('\t').put(f.what.view());
    put(out.view());
  }
  if (not_listed > 0) {
    line out;
    out.put(name).put("\t-\t-\ttable_full\tand ").decimal(static_cast<long long>(not_listed));
    out.put(" more, not listed");
    put(out.view());
  }
}

}  // namespace

finding& add_finding(finding_class of, int block, long long record, const char* kind) {
  static finding not_listed;
  (of == finding_class::error ? errors : notes) += 1;
  finding* f = &not_listed;
  if (listed < max_findings) {
    f = &table()[listed++];
  } else {
    (of == finding_class::error ? errors_not_listed : notes_not_listed) += 1;
  }
  f->of = of;
  f->block = block;
  f->record = record;
  f->kind = kind;
  f->what.clear();
  return *f;
}

std::size_t error_count() { return errors; }
std::size_t note_count() { return notes; }

long long first_record_of(const char* kind) {
  for (std::size_t i = 0; i < listed; ++i) {
    if (std::strcmp(table()[i].kind, kind) == 0) return table()[i].record;
  }
  return 0;
}

void write_findings(void (*put)(std::string_view line)) {
  if (errors > 0) {
    put("#finding\tblock\trecord\tkind\tdetail");
    write_class(finding_class::error, "finding", errors_not_listed, put);
  }
  if (notes > 0) {
    put("#note\tblock\trecord\tkind\tdetail");
    write_notes(put);
  }
}

void write_notes(void (*put)(std::string_view line)) {
  write_class(finding_class::note, "note", notes_not_listed, put);
}

}  // namespace resample
