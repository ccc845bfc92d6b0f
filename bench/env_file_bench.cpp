// Reading .env into the process environment, which the program does at every attempt. First a
// typical one: the shipped example with every setting and its comments, loaded into the settings
// record (loadConfig: read, parse, add to a fresh environment, fill, validate). Then the parse
// alone, and the whole load (read, parse, add to `environ`), for files of 1000, 10000 and 100000
// variables of the form "V000000=1". The last is just under the 1 MiB a .env may
// hold. Both must grow linearly with the number of variables; AddOneByOne shows what adding
// them with getenv and setenv per variable costs, which grows with the square.
//
// Every load is made by a SystemEnvironment of its own, whose end (not timed) takes the
// variables out again, as at the end of the program.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "base/environment.h"
#include "base/file.h"
#include "settings/env_file.h"
#include "settings/load_config.h"
#include "support/fake_environment.h"
#include "support/temp_dir.h"

namespace oci {
namespace {

std::string envFileText(int64_t variables) {
  std::string text;
  char line[32];
  for (int64_t i = 0; i < variables; ++i) {
    std::snprintf(line, sizeof line, "V%06lld=1\n", static_cast<long long>(i));
    text += line;
  }
  return text;
}

// The process environment as the benchmark found it, put back before every load.
class StartingEnvironment {
 public:
  StartingEnvironment() : variables_(SystemEnvironment().snapshot()) {}
  void restore() const {
    clearenv();
    for (const auto& [name, value] : variables_) setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  std::vector<std::pair<std::string, std::string>> variables_;
};

// The working directory is the folder holding the example as .env while the benchmark runs.
void LoadTypicalSettings(benchmark::State& state) {
  const testing::TempDir dir;
  auto example = readWholeFile(OCIL_ENV_EXAMPLE, kSettingsFileLimit);
  if (!example) {
    state.SkipWithError(example.error().message().c_str());
    return;
  }
  dir.write(".env", *example);
  const std::string before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  for (auto _ : state) {
    testing::FakeEnvironment environment;
    auto settings = loadConfig(environment);
    if (!settings) {
      state.SkipWithError(settings.error().message().c_str());
      break;
    }
    benchmark::DoNotOptimize(settings->Region.data());
  }
  std::filesystem::current_path(before);
}

void ParseEnvironmentFile(benchmark::State& state) {
  const std::string text = envFileText(state.range(0));
  for (auto _ : state) {
    auto parsed = parseEnvironmentFile(text);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void LoadEnvironmentFile(benchmark::State& state) {
  const testing::TempDir dir;
  const std::string path = dir.write(".env", envFileText(state.range(0)));
  for (auto _ : state) {
    auto environment = std::make_unique<SystemEnvironment>();
    if (auto loaded = loadEnvironmentFile(path, *environment); !loaded) {
      state.SkipWithError(loaded.error().message().c_str());
      break;
    }
    state.PauseTiming();
    environment.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void AddOneByOne(benchmark::State& state) {
  const auto parsed = parseEnvironmentFile(envFileText(state.range(0))).value();
  const StartingEnvironment start;
  SystemEnvironment environment;
  for (auto _ : state) {
    state.PauseTiming();
    start.restore();
    state.ResumeTiming();
    environment.Environment::addMissing(parsed);
  }
  start.restore();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(LoadTypicalSettings)->Unit(benchmark::kMicrosecond);
BENCHMARK(ParseEnvironmentFile)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadEnvironmentFile)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(AddOneByOne)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace oci
