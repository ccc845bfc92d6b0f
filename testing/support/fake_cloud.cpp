/*
 * Runs the fake cloud as a Python child process and steers it over HTTP. start spawns the script
 * and reads the port it prints, which proxyUrl and control then use; stop ends the child and
 * closes its pipes, and restart does both on the same port. Failures are thrown as exceptions
 * through broken. ScopedProxy points the proxy variables of the test process at a given URL and
 * puts the old values back when it goes.
 */
#include "support/fake_cloud.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "http/curl_handle.h"

extern char** environ;

namespace oci::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Python's start, with the cryptography package, takes well under a second; a loaded machine
// running sanitized tests in parallel gets much more.
constexpr milliseconds kStartLimit{20000};
constexpr milliseconds kStopLimit{5000};
constexpr long kControlTimeoutMs = 10000;

[[noreturn]] void broken(const std::string& what) {
  throw std::runtime_error("fake cloud: " + what);
}

// The first line the fake prints: its port.
int readPort(int fd, pid_t pid) {
  std::string line;
  const auto deadline = steady_clock::now() + kStartLimit;
  // A read may return only part of the line, "80" and then "80\n" for 8080, so the number is not
  // used before its newline has come.
  while (line.find('\n') == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now()).count();
    if (left <= 0) broken("no port within the start limit");
    pollfd wait{fd, POLLIN, 0};
    const int ready = poll(&wait, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    // Nothing to read yet: the next round recomputes the time left and gives up once it is used
    // up.
    if (ready <= 0) continue;
    char buffer[64];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) broken("ended before printing its port (pid " + std::to_string(pid) + ")");
    line.append(buffer, static_cast<size_t>(n));
  }
  // atoi stops at the newline and gives 0 for text that is no number, which start rejects.
  return std::atoi(line.c_str());
}

size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  // libcurl takes any other count than the one it passed as a write error and aborts the transfer.
  return size * count;
}

constexpr const char* kProxyVariables[] = {"https_proxy", "HTTPS_PROXY", "http_proxy"};
constexpr const char* kClearedVariables[] = {"NO_PROXY", "no_proxy", "ALL_PROXY", "all_proxy"};

}  // namespace

FakeCloud::FakeCloud() {
  start(0, false);
}

void FakeCloud::start(int port, bool reuseCa) {
  int input[2];
  int output[2];
  // Close-on-exec keeps these ends out of programs the test starts later, which could otherwise
  // hold the fake's input open after stop has closed it. The copies made by adddup2 do not carry
  // the flag, so the fake keeps its two.
  if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) broken("no pipes");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  std::string python = OCIL_PYTHON;
  std::string script = OCIL_FAKEOCI_SCRIPT;
  // Isolated from PYTHON* variables and user packages; no bytecode left in the source tree.
  std::vector<std::string> arguments = {python,          "-I",       "-B",
                                        script,          "--ca-dir", folder_.path(),
                                        "--watch-stdin", "--port",   std::to_string(port)};
  if (reuseCa) arguments.push_back("--reuse-ca");
  std::vector<char*> argv;
  // argv points into the strings of arguments, so nothing may be added to that vector from here
  // on.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int spawned = posix_spawn(&pid_, python.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the child's ends closed here, readPort sees the end of the output if the fake dies early,
  // instead of waiting for the full limit.
  close(input[0]);
  close(output[1]);
  stdinFd_ = input[1];
  stdoutFd_ = output[0];
  if (spawned != 0) {
    // After a failed spawn the value of pid_ is unspecified; -1 keeps stop from signalling an
    // unrelated process while it closes the pipes.
    pid_ = -1;
    stop();
    broken("cannot run " + python + ": " + std::strerror(spawned));
  }
  try {
    port_ = readPort(stdoutFd_, pid_);
    if (port_ <= 0) broken("printed no port");
  } catch (...) {
    // The destructor does not run when the constructor throws, so the child and the pipes are
    // released here.
    stop();
    throw;
  }
}

void FakeCloud::restart() {
  stop();
  // stop leaves port_ alone, so the fake is asked for the port it had before and proxyUrl stays
  // the same.
  start(port_, true);
}

FakeCloud::~FakeCloud() {
  stop();
}

void FakeCloud::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = steady_clock::now() + kStopLimit;
    pid_t done = 0;
    // waitpid returns 0 while the child runs. After 5 s of that, SIGKILL follows, with a blocking
    // wait so that no zombie stays.
    while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && steady_clock::now() < deadline) {
      std::this_thread::sleep_for(milliseconds(5));
    }
    if (done == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }
  if (stdinFd_ >= 0) close(stdinFd_);
  if (stdoutFd_ >= 0) close(stdoutFd_);
  // Together with pid_ at -1 this makes a second stop do nothing.
  stdinFd_ = stdoutFd_ = -1;
}

std::string FakeCloud::proxyUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

nlohmann::json FakeCloud::control(const char* method, const std::string& path,
                                  const std::string& body) const {
  const CurlEasy handle(curl_easy_init());
  if (handle == nullptr) broken("no libcurl handle");
  CURL* const h = handle.get();
  const std::string url = proxyUrl() + path;
  std::string answer;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROXY, "");  // the control API is the fake itself, not a proxy
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, kControlTimeoutMs);
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method);
  if (std::string_view(method) != "GET") {
    // libcurl does not copy the body, which must live until curl_easy_perform returns. POSTFIELDS
    // alone would make this a POST; the custom method set above replaces the name, as for PUT.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
  }
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
  const CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) broken(path + ": " + curl_easy_strerror(code));
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  // Integer division keeps the class of the status: 204 gives 2 and passes, 404 gives 4 and throws
  // with the answer's text.
  if (status / 100 != 2) broken(path + ": " + std::to_string(status) + " " + answer);
  // An empty body becomes JSON null, since parse would throw on it.
  if (answer.empty()) return nullptr;
  return nlohmann::json::parse(answer);
}

void FakeCloud::loadScenario(const nlohmann::json& scenario) {
  control("PUT", "/_fake/scenario", scenario.dump());
}

nlohmann::json FakeCloud::requests() const {
  return control("GET", "/_fake/requests", "");
}

nlohmann::json FakeCloud::connections() const {
  return control("GET", "/_fake/connections", "");
}

void FakeCloud::reset() {
  control("POST", "/_fake/reset", "");
}

int FakeCloud::disconnect() {
  return control("POST", "/_fake/disconnect", "")["closed"].get<int>();
}

ScopedProxy::ScopedProxy(const std::string& proxyUrl) {
  const auto save = [this](const char* name) {
    const char* value = std::getenv(name);
    // The flag tells a variable that was unset from one set to an empty string, so that each is
    // restored as it was.
    saved_.push_back({name, value != nullptr, value != nullptr ? value : ""});
  };
  for (const char* name : kProxyVariables) {
    save(name);
    setenv(name, proxyUrl.c_str(), 1);
  }
  // A leftover NO_PROXY could exempt a host, and its requests would then go past the fake.
  for (const char* name : kClearedVariables) {
    save(name);
    unsetenv(name);
  }
}

ScopedProxy::~ScopedProxy() {
  for (const Saved& variable : saved_) {
    if (variable.present) {
      setenv(variable.name.c_str(), variable.value.c_str(), 1);
    } else {
      unsetenv(variable.name.c_str());
    }
  }
}

int tlsHandshakes(const nlohmann::json& connections, const std::string& host) {
  int count = 0;
  for (const auto& connection : connections) {
    // Connections to the host without TLS are not counted.
    if (connection["host"] == host && connection["tls"] == true) ++count;
  }
  return count;
}

}  // namespace oci::testing
