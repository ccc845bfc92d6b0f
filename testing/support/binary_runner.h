// Runs the real oci-launcher binary (or oci-launcher-check) as a user would: in a folder of the
// test's, with an environment of the test's (nothing inherited), its standard error captured.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/log_reader.h"

namespace oci::testing {

struct BinaryRun {
  int exitStatus = -1;  // -1 when it had to be killed
  int endSignal = 0;    // the signal that ended it; 0 when it exited
  std::string standardError;
  std::vector<std::string> logLines() const { return logLinesOf(standardError); }
};

struct BinaryOptions {
  std::vector<std::string> arguments;
  std::map<std::string, std::string> environment;
  std::string folder;
  std::chrono::seconds limit{60};  // killed after this
  // Runs the binary under libfaketime at this many times real speed (0: real time), so that
  // retry waits and pauses pass quickly while the program sees them in full. Under an emulator,
  // the target's libfaketime (OCIL_FAKETIME_LIBRARY) is preloaded without the wrapper.
  int speedUp = 0;
  // Runs the binary under this command (valgrind and its options, say), inside libfaketime.
  std::vector<std::string> wrapper = {};
  // The program to run; empty: oci-launcher (OCIL_BINARY from the build).
  std::string binary = {};
  // Standard output goes into the same capture as standard error (BinaryRun::standardError
  // then holds both, in the order written); otherwise it is thrown away.
  bool captureStandardOutput = false;
  // Runs the binary under libfaketime with its clock this far off ("+10m", "-90s"), combined
  // with speedUp when both are set.
  std::string clockOffset = {};
};

// oci-launcher-check, from the build (OCIL_CHECK_BINARY).
std::string checkBinary();

// Whether the binaries are built for another machine and run under an emulator (OCIL_EMULATOR,
// qemu-aarch64-static for the arm64 build), which runBinary puts in front of them.
bool emulated();

// The path comes from the build (OCIL_BINARY) unless the options name one.
BinaryRun runBinary(const BinaryOptions& options);

// The binary running in the background, for tests that act while it runs (between the
// attempts of the periodic mode). Killed and reaped at the end if still running.
class RunningBinary {
 public:
  explicit RunningBinary(const BinaryOptions& options);
  ~RunningBinary();
  RunningBinary(const RunningBinary&) = delete;
  RunningBinary& operator=(const RunningBinary&) = delete;

  // Reads what the binary writes until `done` holds for its standard error so far, it ends, or
  // `limit` passes; whether `done` held.
  bool waitFor(const std::function<bool(const std::string&)>& done,
               std::chrono::milliseconds limit);
  const std::string& standardError() const { return run_.standardError; }
  // Closes the test's end of the pipe the binary's standard error goes to, as a reader that
  // ends (a pager, tee) does: its later writes meet a pipe without a reader, and nothing more
  // is captured.
  void closeStandardError();
  // Sends `signal` to the program itself (not the libfaketime wrapper), as a user's kill would.
  void sendSignal(int signal);
  // The resident memory of the program itself (VmRSS, in KiB; under libfaketime its child),
  // -1 when it is gone.
  long residentKib() const;
  // Waits for the end until the options' limit from the start, then kills it.
  BinaryRun finish();

 private:
  void readAvailable();
  bool reap(bool block);
  pid_t programPid() const;
  void stop();

  pid_t pid_ = -1;
  int errFd_ = -1;
  bool fakeTime_ = false;
  std::chrono::steady_clock::time_point deadline_;
  BinaryRun run_;
  bool exited_ = false;
};

}  // namespace oci::testing
