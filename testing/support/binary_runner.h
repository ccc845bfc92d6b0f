// Runs the real oci-launcher binary as a user would: in a folder of the test's, with an
// environment of the test's (nothing inherited), its standard error captured.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace oci::testing {

struct BinaryRun {
  int exitStatus = -1;  // -1 when it had to be killed
  std::string standardError;
  // The log's lines without their date and time.
  std::vector<std::string> logLines() const;
};

struct BinaryOptions {
  std::vector<std::string> arguments;
  std::map<std::string, std::string> environment;
  std::string folder;
  std::chrono::seconds limit{60};  // killed after this
  // Runs the binary under libfaketime at this many times real speed (0: real time), so that
  // retry waits and pauses pass quickly while the program sees them in full.
  int speedUp = 0;
};

// The path comes from the build (OCIL_BINARY).
BinaryRun runBinary(const BinaryOptions& options);

}  // namespace oci::testing
