/*
 * Wraps malloc and free in a mark that tells a signal handler when it has interrupted the heap.
 * Allocating, releasing and the scope object set the mark, and all three end in the same leave
 * step, which clears it and raises a deferred signal again. Test hooks make allocations fail or
 * run a probe while the mark is set.
 */
#include "report/memory.h"

#include <csignal>
#include <cstdlib>

#include <unistd.h>

namespace report {
namespace {

volatile std::sig_atomic_t in_allocation = 0;
volatile std::sig_atomic_t deferred_signal = 0;

bool allocations_fail = false;
long allocations_until_failure = 0;  // counts down to the one that fails
void (*allocation_probe)() = nullptr;

void probe() {
  if (allocation_probe != nullptr) allocation_probe();
}

// Clears the mark and raises a signal that arrived meanwhile; the handler
// then runs outside malloc and free.
void leave_allocation() noexcept {
  in_allocation = 0;
  // Read only after the mark is cleared: in the other order, a signal deferred between the two
  // steps would stay pending until the next allocation or release.
  const int held = deferred_signal;
  if (held != 0) {
    deferred_signal = 0;
    kill(getpid(), held);
  }
}

}  // namespace

void* allocate(std::size_t size) noexcept {
  in_allocation = 1;
  probe();
  // A countdown of 2 lets one call pass and fails the second; at 0 it stays idle.
  const bool fail = allocations_fail || (allocations_until_failure > 0 && --allocations_until_failure == 0);
  void* block = fail ? nullptr : std::malloc(size);
  leave_allocation();
  return block;
}

void release(void* block) noexcept {
  in_allocation = 1;
  probe();
  std::free(block);
  leave_allocation();
}

allocation_scope::allocation_scope() noexcept { in_allocation = 1; }

allocation_scope::~allocation_scope() { leave_allocation(); }

bool allocation_in_progress() noexcept { return in_allocation != 0; }

void defer_signal(int signal_number) noexcept { deferred_signal = signal_number; }

namespace testing {

void fail_allocations(bool fail) noexcept { allocations_fail = fail; }
void fail_nth_allocation(long nth) noexcept { allocations_until_failure = nth; }

void set_allocation_probe(void (*probe_function)()) noexcept { allocation_probe = probe_function; }

}  // namespace testing

}  // namespace report
