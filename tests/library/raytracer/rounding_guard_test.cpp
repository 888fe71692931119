// The maths layer, the ray tracer's samplers and the grid generators must give the same bits
// unoptimised and optimised. Both probes are built from the same sources with the project's
// own flags; only the optimisation level differs (see rounding_probe.cpp).
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Listing(const char* program) {
  std::vector<std::string> lines;
  FILE* pipe = popen(program, "r");
  if (pipe == nullptr) return lines;
  std::string text;
  char buffer[1 << 16];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  const int status = pclose(pipe);
  EXPECT_EQ(status, 0) << program;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

TEST(OptimiserRounding, UnoptimisedAndOptimisedBuildsAgreeBitForBit) {
  const std::vector<std::string> reference = Listing(KET_PROBE_O0);
  const std::vector<std::string> optimised = Listing(KET_PROBE_O2);
  ASSERT_GT(reference.size(), 100000u);
  ASSERT_EQ(reference.size(), optimised.size());
  int differences = 0;
  for (size_t i = 0; i < reference.size(); ++i) {
    if (reference[i] == optimised[i]) continue;
    // Name, case number and the result bits of both builds; a few are enough to start from.
    if (++differences <= 10) {
      ADD_FAILURE() << "-O0: " << reference[i] << "\n-O2: " << optimised[i];
    }
  }
  EXPECT_EQ(differences, 0) << "results that depend on the optimisation level";
}

}  // namespace
