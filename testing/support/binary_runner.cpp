/*
 * Starts a program by fork and execve, with an environment built from the options, and gathers
 * what it writes through a pipe. The constructor returns while the program runs; waitFor and
 * finish each loop over draining the pipe, checking for the exit and sleeping briefly in poll.
 * Output and status gather in run_, and exited_ turns true once waitpid has collected the child,
 * which can happen only once. The destructor kills and collects a program that is still
 * uncollected.
 */
#include "support/binary_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <string_view>

namespace oci::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

}  // namespace

std::string checkBinary() {
  return OCIL_CHECK_BINARY;
}

BinaryRun runBinary(const BinaryOptions& options) {
  return RunningBinary(options).finish();
}

bool emulated() {
  return !std::string_view(OCIL_EMULATOR).empty();
}

// fakeTime_ means that the faketime wrapper stands in front, so that pid_ is the wrapper's and
// programPid must look for its child. It stays false under the emulator. The deadline counts from
// here, not from the call of finish.
RunningBinary::RunningBinary(const BinaryOptions& options)
    : fakeTime_((options.speedUp > 0 || !options.clockOffset.empty()) && !emulated()),
      deadline_(steady_clock::now() + options.limit) {
  std::vector<std::string> argv;
  std::vector<std::string> environment;
  // An offset of "+10m" with speedUp 20 gives "+10m x20"; speedUp 20 alone gives "+0 x20".
  std::string timing = options.clockOffset.empty() ? "+0" : options.clockOffset;
  if (options.speedUp > 0) timing += " x" + std::to_string(options.speedUp);
  if ((options.speedUp > 0 || !options.clockOffset.empty()) && emulated()) {
    // The faketime wrapper would preload the host's libfaketime into the emulator, which is
    // static; the target's own library, preloaded by the target's loader, works inside it.
    environment.push_back("LD_PRELOAD=" OCIL_FAKETIME_LIBRARY);
    environment.push_back("FAKETIME=" + timing);
    // Under the emulator libfaketime leaves the monotonic clock alone unless told otherwise,
    // and the periodic mode's ticks follow that clock.
    environment.push_back("DONT_FAKE_MONOTONIC=0");
  } else if (fakeTime_) {
    argv = {"/usr/bin/faketime", "-f", timing};
  }
  // From the outside in: faketime, the caller's wrapper, the emulator, the program, its arguments.
  // execve does no PATH search, so whichever comes first must be a path.
  argv.insert(argv.end(), options.wrapper.begin(), options.wrapper.end());
  if (emulated()) argv.push_back(OCIL_EMULATOR);
  argv.push_back(options.binary.empty() ? std::string(OCIL_BINARY) : options.binary);
  argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
  for (const auto& [name, value] : options.environment) environment.push_back(name + "=" + value);
  if (!options.environment.contains("PATH")) environment.push_back("PATH=/usr/bin:/bin");
  // libfaketime is preloaded ahead of a sanitizer build's runtime, which AddressSanitizer
  // refuses unless told that the order is intended.
  if (fakeTime_ && !options.environment.contains("ASAN_OPTIONS")) {
    environment.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  }

  int errPipe[2];
  if (pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    std::vector<char*> args, env;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (auto& e : environment) env.push_back(e.data());
    env.push_back(nullptr);
    const int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, STDIN_FILENO);
    dup2(options.captureStandardOutput ? errPipe[1] : devNull, STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    // A folder that can not be entered shows as exit status 126, a program that can not be started
    // as 127. _exit skips the exit handlers copied from the test process.
    if (chdir(options.folder.c_str()) != 0) _exit(126);
    execve(args[0], args.data(), env.data());
    _exit(127);
  }
  close(errPipe[1]);
  errFd_ = errPipe[0];
  fcntl(errFd_, F_SETFL, O_NONBLOCK);
}

RunningBinary::~RunningBinary() {
  if (!exited_) stop();
  if (errFd_ >= 0) close(errFd_);
}

pid_t RunningBinary::programPid() const {
  if (!fakeTime_) return pid_;
  // The faketime wrapper runs the program as its only child.
  std::ifstream children("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) +
                         "/children");
  pid_t program = -1;
  return children >> program ? program : -1;
}

void RunningBinary::stop() {
  // The program first: the faketime wrapper does not pass a SIGKILL on.
  if (const pid_t program = programPid(); program > 0 && program != pid_) kill(program, SIGKILL);
  kill(pid_, SIGKILL);
  reap(true);
  // Set after reap, which may have found a normal exit just before the kill: a stopped run reports
  // -1 either way.
  run_.exitStatus = -1;
}

void RunningBinary::sendSignal(int signal) {
  // programPid may return -1, and kill with -1 would signal every process the user may signal.
  if (const pid_t program = programPid(); program > 0) kill(program, signal);
}

void RunningBinary::closeStandardError() {
  if (errFd_ >= 0) close(errFd_);
  // poll skips a negative descriptor and readAvailable returns at once, so the waiting loops go on
  // without capture.
  errFd_ = -1;
}

void RunningBinary::readAvailable() {
  if (errFd_ < 0) return;
  char buffer[4096];
  ssize_t n;
  while ((n = read(errFd_, buffer, sizeof buffer)) > 0) {
    run_.standardError.append(buffer, static_cast<size_t>(n));
  }
}

bool RunningBinary::reap(bool block) {
  int status = 0;
  if (waitpid(pid_, &status, block ? 0 : WNOHANG) != pid_) return false;
  exited_ = true;
  // An exit with 3 gives exitStatus 3 and endSignal 0; an end by SIGTERM gives -1 and 15.
  run_.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run_.endSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return true;
}

bool RunningBinary::waitFor(const std::function<bool(const std::string&)>& done,
                            milliseconds limit) {
  const auto deadline = steady_clock::now() + limit;
  for (;;) {
    readAvailable();
    if (done(run_.standardError)) return true;
    if (exited_ || reap(false)) {
      // What was written between the last read and the exit is still in the pipe.
      readAvailable();
      return done(run_.standardError);
    }
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
    if (left <= milliseconds::zero()) return false;
    // Wakes as soon as the binary writes, so that a test acts right after a line.
    pollfd wait{errFd_, POLLIN, 0};
    // The cap of 20 ms lets an exit be noticed even when no event on the pipe tells of it.
    poll(&wait, 1, static_cast<int>(std::min<milliseconds::rep>(left.count(), 20)));
  }
}

long RunningBinary::residentKib() const {
  if (exited_) return -1;
  const pid_t program = programPid();
  if (program <= 0) return -1;
  std::ifstream status("/proc/" + std::to_string(program) + "/status");
  std::string word;
  while (status >> word) {
    // A process that has ended but is not yet reaped has no such line, which leads to the -1
    // below.
    if (word == "VmRSS:") {
      long kib = -1;
      status >> kib;
      return kib;
    }
  }
  return -1;
}

BinaryRun RunningBinary::finish() {
  while (!exited_) {
    readAvailable();
    if (reap(false)) break;
    if (steady_clock::now() > deadline_) {
      stop();
      break;
    }
    pollfd wait{errFd_, POLLIN, 0};
    poll(&wait, 1, 20);
  }
  readAvailable();
  return run_;
}

}  // namespace oci::testing
