#pragma once

#include <sys/stat.h>
#include <sys/types.h>

// The system calls of the record layer, called through this table so that
// tests can make any of them fail or come back short. The program never
// changes it; it holds the plain POSIX functions.

namespace records {

struct system_calls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* buffer, size_t count);
  ssize_t (*write)(int fd, const void* buffer, size_t count);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*ftruncate)(int fd, off_t length);
  int (*fstat)(int fd, struct stat* status);
  int (*close)(int fd);
};

extern system_calls sys;

// The table as the program starts with it.
system_calls default_system_calls();

}  // namespace records
