/*
 * Builds the call table that `sys` starts with, wrapping only open.
 */
#include "records/system_calls.h"

#include <fcntl.h>
#include <unistd.h>

namespace records {
namespace {

// ::open is variadic, so its own address would not fit the table's three-argument pointer.
int open_file(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

}  // namespace

system_calls default_system_calls() {
  return {open_file, ::read, ::write, ::lseek, ::ftruncate, ::fstat, ::close};
}

system_calls sys = default_system_calls();

}  // namespace records
