// SPDX-License-Identifier: Apache-2.0
#include "base/memory.h"

#include <csignal>

#include <unistd.h>

#include "base/system.h"

namespace base {
namespace {

volatile std::sig_atomic_t in_allocation = 0;
volatile std::sig_atomic_t deferred_signal = 0;

// Clears the mark and raises a signal that arrived meanwhile; the handler
// then runs outside malloc and free.
void leave_allocation() noexcept {
  in_allocation = 0;
  const int held = deferred_signal;
  if (held != 0) {
    deferred_signal = 0;
    kill(getpid(), held);
  }
}

}  // namespace

void* allocate(std::size_t size) noexcept {
  in_allocation = 1;
  void* block = sys.allocate(size);
  leave_allocation();
  return block;
}

void release(void* block) noexcept {
  in_allocation = 1;
  sys.release(block);
  leave_allocation();
}

allocation_scope::allocation_scope() noexcept { in_allocation = 1; }

allocation_scope::~allocation_scope() { leave_allocation(); }

bool allocation_in_progress() noexcept { return in_allocation != 0; }

void defer_signal(int signal_number) noexcept { deferred_signal = signal_number; }

}  // namespace base
