// SPDX-License-Identifier: Apache-2.0
/* The floor for --strict: what a run that puts its whole output in place at
 * once cannot avoid, with fixed contents and no parsing or formatting. The
 * input is read in one read; the 11 summary records go to standard output
 * with one write each; the 202,353 output bytes go to an unnamed file in the
 * working directory with one write, are flushed to disk, named through
 * /proc/self/fd and renamed over the output. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { header_length = 81, resampled_length = 61, summary_length = 66 };
enum { output_length = 2 * header_length + 11 * (header_length + 300 * resampled_length) };

int main(void) {
  int in = open("extract_lines_forvelocity.dat", O_RDONLY);
  struct stat status;
  if (in < 0 || fstat(in, &status) != 0) return 29;
  char* input = malloc((size_t)status.st_size + 1);
  if (input == NULL || read(in, input, (size_t)status.st_size + 1) < 0) return 39;

  static char output[output_length];
  memset(output, '1', sizeof output);
  char summary[summary_length];
  memset(summary, '2', summary_length - 1);
  summary[summary_length - 1] = '\n';
  for (int block = 0; block < 11; ++block) {
    if (write(STDOUT_FILENO, summary, sizeof summary) != (ssize_t)sizeof summary) return 38;
  }

  int out = open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (out < 0) return 30;
  if (write(out, output, sizeof output) != (ssize_t)sizeof output || fsync(out) != 0) return 38;
  char proc_path[64];
  snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", out);
  char name[64];
  snprintf(name, sizeof name, ".extract_lines_forvelocitynew.dat.%d.0", (int)getpid());
  if (linkat(AT_FDCWD, proc_path, AT_FDCWD, name, AT_SYMLINK_FOLLOW) != 0) return 38;
  if (rename(name, "extract_lines_forvelocitynew.dat") != 0) return 38;
  close(out);
  close(in);
  free(input);
  return 0;
}
