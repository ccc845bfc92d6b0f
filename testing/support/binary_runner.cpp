#include "support/binary_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace oci::testing {

std::vector<std::string> BinaryRun::logLines() const {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < standardError.size()) {
    size_t end = standardError.find('\n', start);
    if (end == std::string::npos) end = standardError.size();
    std::string line = standardError.substr(start, end - start);
    // "2025/01/31 09:42:05 " is 20 characters.
    if (line.size() >= 20 && line[4] == '/' && line[13] == ':') line.erase(0, 20);
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

BinaryRun runBinary(const BinaryOptions& options) {
  std::vector<std::string> argv;
  if (options.speedUp > 0) {
    argv = {"/usr/bin/faketime", "-f", "+0 x" + std::to_string(options.speedUp)};
  }
  argv.push_back(OCIL_BINARY);
  argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
  std::vector<std::string> environment;
  for (const auto& [name, value] : options.environment) environment.push_back(name + "=" + value);
  if (!options.environment.contains("PATH")) environment.push_back("PATH=/usr/bin:/bin");
  // libfaketime is preloaded ahead of a sanitizer build's runtime, which AddressSanitizer
  // refuses unless told that the order is intended.
  if (options.speedUp > 0 && !options.environment.contains("ASAN_OPTIONS")) {
    environment.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  }

  int errPipe[2];
  if (pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    std::vector<char*> args, env;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (auto& e : environment) env.push_back(e.data());
    env.push_back(nullptr);
    const int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, STDIN_FILENO);
    dup2(devNull, STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    if (chdir(options.folder.c_str()) != 0) _exit(126);
    execve(args[0], args.data(), env.data());
    _exit(127);
  }
  close(errPipe[1]);
  fcntl(errPipe[0], F_SETFL, O_NONBLOCK);

  BinaryRun run;
  const auto deadline = std::chrono::steady_clock::now() + options.limit;
  int status = 0;
  bool exited = false;
  char buffer[4096];
  while (!exited) {
    ssize_t n;
    while ((n = read(errPipe[0], buffer, sizeof buffer)) > 0) {
      run.standardError.append(buffer, static_cast<size_t>(n));
    }
    if (waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
    } else if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      exited = true;
      status = -1;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ssize_t n;
  while ((n = read(errPipe[0], buffer, sizeof buffer)) > 0) {
    run.standardError.append(buffer, static_cast<size_t>(n));
  }
  close(errPipe[0]);
  run.exitStatus = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace oci::testing
