// SPDX-License-Identifier: Apache-2.0
/* The floor for the whole-run benchmark: the system calls a run of 11 blocks
 * cannot avoid, with fixed record contents and no parsing or formatting. The
 * input is read in one read; the 3313 output records and 11 summary records
 * are written with one write each, of the same lengths as the real ones. */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static void put(int fd, const char* record, size_t length) {
  if (write(fd, record, length) != (ssize_t)length) exit(38);
}

int main(void) {
  int in = open("extract_lines_forvelocity.dat", O_RDONLY);
  struct stat status;
  if (in < 0 || fstat(in, &status) != 0) return 29;
  char* input = malloc((size_t)status.st_size + 1);
  if (input == NULL || read(in, input, (size_t)status.st_size + 1) < 0) return 39;

  int out = open("extract_lines_forvelocitynew.dat", O_RDWR | O_CREAT | O_TRUNC, 0666);
  if (out < 0) return 30;
  char header[81], resampled[61], summary[66];
  memset(header, 'h', 80);
  header[80] = '\n';
  memset(resampled, '1', 60);
  resampled[60] = '\n';
  memset(summary, '2', 65);
  summary[65] = '\n';

  put(out, header, sizeof header);
  put(out, header, sizeof header);
  for (int block = 0; block < 11; ++block) {
    put(out, header, sizeof header);
    put(STDOUT_FILENO, summary, sizeof summary);
    for (int k = 0; k < 300; ++k)
      put(out, resampled, sizeof resampled);
  }
  close(out);
  close(in);
  free(input);
  return 0;
}
