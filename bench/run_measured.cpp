// Runs a program and writes what it cost: wall time from fork to its end, CPU time (user and
// system) and peak resident memory, from wait4.
//
//   ocil-run-measured RESULT_FILE PROGRAM [ARGUMENT...]
//
// RESULT_FILE gets one line "<wall ns> <user µs> <system µs> <peak RSS KiB> <exit status>".
// The program inherits standard input, output and error. A process's peak resident memory
// starts at that of the process it was forked from (Linux keeps the larger across exec), so a
// measuring parent must be small: this one uses the C library alone, where a Python or shell
// parent would lend the program its own peak.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: ocil-run-measured RESULT_FILE PROGRAM [ARGUMENT...]\n", stderr);
    return 2;
  }
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    std::perror(argv[2]);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return 2;
  timespec end{};
  clock_gettime(CLOCK_MONOTONIC, &end);
  const long long wall = (end.tv_sec - start.tv_sec) * 1000000000LL + (end.tv_nsec - start.tv_nsec);
  const long long user = usage.ru_utime.tv_sec * 1000000LL + usage.ru_utime.tv_usec;
  const long long system = usage.ru_stime.tv_sec * 1000000LL + usage.ru_stime.tv_usec;
  const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 2;
  std::fprintf(out, "%lld %lld %lld %ld %d\n", wall, user, system, usage.ru_maxrss, exitStatus);
  return std::fclose(out) == 0 ? 0 : 2;
}
