// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>

#include <sys/types.h>

// Reading through base::sys.read, made again when a signal interrupts it
// before it reads anything (EINTR).

namespace base {

// One read of up to `count` bytes: what read(2) returns, never EINTR.
ssize_t read_retrying(int descriptor, char* into, std::size_t count);

// Reads exactly `count` bytes unless the file ends first; returns how many
// were read, or -1 with errno set.
ssize_t read_fully(int descriptor, char* into, std::size_t count);

}  // namespace base
