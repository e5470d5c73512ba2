// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "base/message_names.h"

// The result of every record operation: done, end of file, or an error with
// its message. Nothing in the record layer reports or throws; the run decides
// per statement whether an outcome is handled or becomes a report.

namespace records {

using base::message;

enum class outcome_kind { done, end_of_file, error };

struct [[nodiscard]] outcome {
  outcome_kind kind = outcome_kind::done;
  message name = message{};  // end_of_file for end of file; none when done
  // The system's error code when a system call failed (errno), for the
  // report's system-error line; 0 when none did. Travels with the outcome,
  // so that nothing keeps it for the report to fetch back.
  int system_error = 0;

  static constexpr outcome done() { return {}; }
  static constexpr outcome end_of_file() {
    return {outcome_kind::end_of_file, message::end_of_file};
  }
  static constexpr outcome error(message name) { return {outcome_kind::error, name}; }
  // An error that a failed system call caused, with its error code.
  static constexpr outcome system_failure(message name, int error_code) {
    return {outcome_kind::error, name, error_code};
  }

  constexpr bool is_done() const { return kind == outcome_kind::done; }
  // The same outcome, whatever system error came with it.
  friend constexpr bool operator==(const outcome& a, const outcome& b) {
    return a.kind == b.kind && a.name == b.name;
  }
};

}  // namespace records
