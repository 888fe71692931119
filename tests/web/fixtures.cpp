// Writes the browser tests' short module: 13 orders of 4 rows, so the song reaches order 12
// within a few seconds. Usage: ket-web-fixtures OUT.it
#include <cstdio>

#include "doubles/tiny_module.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ket-web-fixtures OUT.it\n");
    return 2;
  }
  if (!ket::testing::WriteFile(argv[1], ket::testing::MakeTinyModule(13, 4, 3, 125))) {
    std::fprintf(stderr, "ket-web-fixtures: cannot write '%s'\n", argv[1]);
    return 1;
  }
  return 0;
}
