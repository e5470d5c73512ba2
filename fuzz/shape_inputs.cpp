// SPDX-License-Identifier: Apache-2.0
// Writes COUNT input files into DIRECTORY, each a plain file given one to
// three of the shapes people give inputs, from SEED: the run's fuzz target
// replays them as a test, in every build.
// Usage: shape_inputs DIRECTORY COUNT SEED

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "plain_shapes.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: shape_inputs DIRECTORY COUNT SEED\n");
    return 2;
  }
  const std::string directory = argv[1];
  const long count = std::strtol(argv[2], nullptr, 10);
  plain_shapes::random rng(static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)));
  for (long i = 0; i < count; ++i) {
    std::string file = plain_shapes::plain_file(rng);
    const int shapes = 1 + static_cast<int>(rng() % 3);
    for (int s = 0; s < shapes; ++s)
      file = plain_shapes::apply_shape(file, rng);
    std::ofstream out(directory + "/shaped-" + std::to_string(i), std::ios::binary);
    out << file;
    if (!out) return 1;
  }
  return 0;
}
