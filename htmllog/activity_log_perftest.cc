// The cost of one event on pages of many events, next to the cost of
// reading such a page once. Run by hand:
//   build/perf/activity_log_perftest
// and for the peak memory of the process:
//   /usr/bin/time -v build/perf/activity_log_perftest
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "htmllog/activity_log.h"

namespace {

namespace fs = std::filesystem;

const std::string kEnd = "</body>\n</html>\n";

std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Makes the working folder one that holds a page of |events| events. The
// page is built once per size, from one event that WriteLog writes, and
// kept for later runs, so that the measured runs do not share the machine
// with the writing of a new large file.
void EnterPageOf(int events) {
  const fs::path folder =
      fs::temp_directory_path() / ("zelb-log-perf-" + std::to_string(events));
  const fs::path ready = folder / "ready";
  if (fs::exists(ready)) {
    fs::current_path(folder);
    return;
  }
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::current_path(folder);
  WriteLog(12345, 2, 20, 1, "background.jpg");
  const std::string page = ReadAll("log.html");
  // The page is its head (22 lines), one event (17 lines) and the end.
  size_t head_end = 0;
  for (int line = 0; line < 22; ++line) head_end = page.find('\n', head_end) + 1;
  const std::string head = page.substr(0, head_end);
  const std::string event =
      page.substr(head_end, page.size() - kEnd.size() - head_end);
  std::ofstream out("log.html", std::ios::binary | std::ios::trunc);
  out << head;
  for (int i = 0; i < events; ++i) out << event;
  out << kEnd;
  out.close();
  std::ofstream{ready};
}

void BM_OneEvent(benchmark::State& state) {
  EnterPageOf(static_cast<int>(state.range(0)));
  const uintmax_t size = fs::file_size("log.html");
  for (auto _ : state) {
    WriteLog(12345, 3, 500, 1, "background.jpg");
    // Back to the page of |events| events, so that every event costs the
    // same.
    state.PauseTiming();
    fs::resize_file("log.html", size - kEnd.size());
    std::ofstream("log.html", std::ios::app) << kEnd;
    state.ResumeTiming();
  }
  state.counters["page_MB"] = size / 1e6;
}

void BM_ReadPageOnce(benchmark::State& state) {
  EnterPageOf(static_cast<int>(state.range(0)));
  std::vector<char> block(64 * 1024);
  for (auto _ : state) {
    std::ifstream in("log.html", std::ios::binary);
    size_t bytes = 0;
    while (in.read(block.data(), block.size()) || in.gcount() > 0) {
      bytes += static_cast<size_t>(in.gcount());
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["page_MB"] = fs::file_size("log.html") / 1e6;
}

BENCHMARK(BM_OneEvent)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPageOnce)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
