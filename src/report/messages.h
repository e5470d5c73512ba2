// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "base/message_names.h"

// The message table: every failure this program can report, with its
// severity and its exact text. "%d" in a text takes the unit number and "%s"
// the file name (or, for SIGSEGV, a description).

namespace report {

enum class severity { plain, info, warning, error, severe };

struct message_row {
  severity level;
  const char* text;
};

// The row of `name`; its text is nullptr for a value that names no message.
message_row find_message(base::message name);

}  // namespace report
