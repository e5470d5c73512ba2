// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>

#include <dirent.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

// Every allocation, and every system call whose failure the program reports,
// goes through this one table, so that a test can make any of them fail or
// come back short. The program never changes it: it holds the plain POSIX and
// C library functions. The signal handler calls through it too, so every
// entry must stay as safe in a handler as the function it stands for.
//
// Called directly, as no failure of theirs is reported or injected:
// sigaction, sigaltstack, sigprocmask, kill, _exit and abort (installing handlers, holding
// signals for a record's write and cut, raising a held-back signal, ending the process:
// nothing is left to report their failure to); fstat of standard error, whose failure
// only means that nothing can be told about it;
// dladdr and getauxval in the traceback (a failed look-up prints "Unknown");
// and the write of the --help or --version text (command/command.cpp), with
// SIGPIPE ignored for it, whose failure is a one-line notice and status 4 (standard output on
// /dev/full or a pipe without a reader shows it for real).

namespace base {

struct system_interface {
  // The record layer's files.
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*read)(int descriptor, void* buffer, std::size_t count);
  ssize_t (*write)(int descriptor, const void* buffer, std::size_t count);
  off_t (*lseek)(int descriptor, off_t offset, int whence);
  int (*ftruncate)(int descriptor, off_t length);
  int (*fstat)(int descriptor, struct stat* status);
  // stat(2): tells a FIFO before it is opened, and the check's look at the
  // output file's place.
  int (*stat)(const char* path, struct stat* status);
  // fcntl(F_SETFL) without O_NONBLOCK: writes that wait for their reader,
  // reads that wait for their writer.
  int (*clear_nonblocking)(int descriptor);
  // poll(2): an input FIFO's first read waits for a writer with it.
  int (*poll)(pollfd* descriptors, nfds_t count, int timeout);
  int (*close)(int descriptor);
  // fcntl(descriptor, F_GETFD): whether a standard descriptor is open.
  int (*descriptor_flags)(int descriptor);
  // fcntl(descriptor, F_GETFL): whether a descriptor the program was given
  // appends (O_APPEND).
  int (*status_flags)(int descriptor);
  char* (*getcwd)(char* buffer, std::size_t size);
  // The directory of -C, entered before anything else.
  int (*chdir)(const char* path);
  // The terminal behind standard output, and its name.
  int (*isatty)(int descriptor);
  int (*ttyname_r)(int descriptor, char* buffer, std::size_t size);
  // The failure report's one write to standard error.
  ssize_t (*write_report)(int descriptor, const void* buffer, std::size_t count);
  // Memory, called only by base::allocate and base::release.
  void* (*allocate)(std::size_t size);
  void (*release)(void* block);
  // The check's look at the output file's place, which opens nothing there:
  // stat above, lstat, faccessat(AT_FDCWD, path, mode, AT_EACCESS) and readlink.
  int (*lstat)(const char* path, struct stat* status);
  int (*access)(const char* path, int mode);
  ssize_t (*readlink)(const char* path, char* buffer, std::size_t size);
  // --strict's new output, put in place all at once: written to a temporary
  // file beside the old one, flushed, given its permission bits and renamed
  // over it. link_descriptor names an unnamed temporary file (O_TMPFILE)
  // through linkat; remove is unlink.
  int (*fchmod)(int descriptor, mode_t mode);
  int (*fsync)(int descriptor);
  int (*link_descriptor)(int descriptor, const char* path);
  int (*rename)(const char* from, const char* to);
  int (*remove)(const char* path);
  // Room for an output written in place, taken before its first byte is cut
  // (fallocate(2) with FALLOC_FL_KEEP_SIZE), and the check's look at the room
  // and inodes of the output's file system (statvfs(3)).
  int (*fallocate)(int descriptor, int mode, off_t offset, off_t length);
  int (*statvfs)(const char* path, struct statvfs* status);
  // And what else decides the output's open without opening anything:
  // statx(2) for the file's attributes (append-only), getrlimit(2) for the
  // descriptor limit, and the directory entries of /proc read with
  // getdents64(2) (no allocation, unlike readdir) for the executables of
  // running processes.
  int (*statx)(int directory, const char* path, int flags, unsigned int mask, struct statx* status);
  int (*getrlimit)(int resource, rlimit* limit);
  ssize_t (*getdents64)(int descriptor, void* buffer, std::size_t size);
};

extern system_interface sys;

// The table as the program starts with it.
system_interface default_system_interface();

}  // namespace base
