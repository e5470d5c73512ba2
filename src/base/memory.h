// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>

// The one allocation pair for the record buffers, the free-form text area and
// the report buffer. While either runs, a caught signal is held back; when it
// has finished, a held-back signal is raised again with kill(getpid(), sig),
// so that no report and no closing ever runs inside malloc or free.

namespace base {

// nullptr when no memory is available.
void* allocate(std::size_t size) noexcept;
void release(void* block) noexcept;

// Holds signals back, as allocate and release do, while it lives: for a
// library call that may allocate behind the pair's back. Not to be nested,
// nor to hold a call of allocate or release.
class allocation_scope {
 public:
  allocation_scope() noexcept;
  ~allocation_scope();
  allocation_scope(const allocation_scope&) = delete;
  allocation_scope& operator=(const allocation_scope&) = delete;
};

// For the signal handler: true while allocate or release is running.
bool allocation_in_progress() noexcept;
// Stores a signal to be raised again when the running allocation ends.
void defer_signal(int signal_number) noexcept;

}  // namespace base
