// SPDX-License-Identifier: Apache-2.0
#pragma once

// Real processor faults for tests, written in assembly so that neither the
// compiler nor a sanitizer sees (and removes or reports) the faulting
// operation first.

namespace test_support {

// An integer division by zero: SIGFPE with FPE_INTDIV.
inline int divide_by_zero() {
  int quotient = 7;
  const int zero = 0;
  asm volatile("cltd\n\tidivl %1" : "+a"(quotient) : "r"(zero) : "edx");
  return quotient;
}

// A load from `address`: SIGSEGV when nothing is mapped there.
inline int read_address(const void* address) {
  int value;
  asm volatile("movl (%1), %0" : "=r"(value) : "r"(address) : "memory");
  return value;
}

}  // namespace test_support
