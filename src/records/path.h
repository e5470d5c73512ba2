// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <string_view>

#include "records/outcome.h"
#include "records/unit.h"

// The path of a named unit, internal to the record layer (unit.cpp opens
// what it names): the name as open_unit takes it, resolved to a path, and
// the message of a refused open.

namespace records {

// Room for a joined path well over the limit, so that a report can show the
// path that was too long to open (cut only past twice the limit).
inline constexpr std::size_t path_room = 2 * max_path_length + 1;

// Builds the unit's path from the caller's name: blanks around it (and
// trailing NULs) removed, "~/" taking HOME, a relative name joined to the
// working directory. The path is NUL-terminated, cut past path_room bytes.
// On failure `error_code` is the system error that prevented it, or 0 when
// the path is only longer than max_path_length.
bool resolve_name(std::string_view name, char (&path)[path_room + 1], int& error_code);

// Follows the chain of symbolic links that starts at `path` (absolute) to
// the file it ends at, in place: the file an open of `path` reads or writes,
// or creates when nothing exists there. False with errno set when the chain
// cannot be followed (a loop, a look-up that fails otherwise than with
// ENOENT, a path too long).
bool follow_links(char (&path)[path_room + 1]);

// The directory part of `path` (an absolute path), in place: "/a/b" -> "/a",
// "/b" -> "/".
void cut_to_directory(char* path);

// The message for an open refused with the system error `error_code`:
// 29 no such file, 9 permission, 10 exists, 42 no device, 43 bad name,
// 30 anything else.
message open_failure_message(int error_code);

}  // namespace records
