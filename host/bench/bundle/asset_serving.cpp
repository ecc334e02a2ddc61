// Serving each embedded asset (decode on every request) against a plain copy of the same decoded bytes,
// and the table's size against the built page folder. Prints figures; never fails on a time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include <unistd.h>

#include "app/embedded_assets.hpp"
#include "app/page_origin.hpp"

namespace {

// Built once, on first call, and shared by every benchmark and by the report below, so decoding
// the whole table is never counted inside a timed loop.
const qmd::shell::EmbeddedAssetTable& table() {
  static const qmd::shell::EmbeddedAssetTable instance = qmd::app::embedded_asset_table();
  return instance;
}

// Times a full request through the asset handler, decode included; the URL is the page origin with
// the key appended as it stands, nothing added between them.
void serve(benchmark::State& state, std::string key) {
  const qmd::shell::AssetRequest request{"GET", std::string(qmd::app::PAGE_ORIGIN) + key, {}, {}};
  std::size_t bytes = 0;
  for (auto _ : state) {
    qmd::shell::answer_asset_request(table(), qmd::app::PAGE_ORIGIN, request, [&](qmd::shell::AssetResponse response) {
      // Set by the callback on each call; if the handler never calls back, bytes stays zero and so
      // does the reported throughput.
      bytes = response.body.size();
      benchmark::DoNotOptimize(response.body.data());
    });
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void copy(benchmark::State& state, std::string key) {
  // Decoded once before the loop, so only the vector copy is timed; main registers only keys taken
  // from the table itself.
  const std::vector<std::uint8_t> decoded = *qmd::shell::lookup_asset(table(), key);
  for (auto _ : state) {
    std::vector<std::uint8_t> body(decoded);
    benchmark::DoNotOptimize(body.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * decoded.size()));
}

class Recorder : public benchmark::ConsoleReporter {
 public:
  // Colour codes only when standard output is a terminal, so piped output stays plain text.
  Recorder() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_None) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    // Keeps each run's adjusted real time under its benchmark name, the same string main
    // registered, so the report can pair the serve and copy runs of one asset.
    for (const Run& run : runs) nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> nanoseconds;
};

}  // namespace

int main(int argc, char** argv) {
  for (const qmd::shell::EmbeddedAsset& asset : table().assets) {
    const std::string key(asset.key);
    benchmark::RegisterBenchmark(("serve" + key).c_str(), serve, key);
    benchmark::RegisterBenchmark(("copy" + key).c_str(), copy, key);
  }
  benchmark::Initialize(&argc, argv);
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);

  std::printf("\n%-40s %12s %12s %10s %14s\n", "asset", "stored", "decoded", "ratio", "serve/copy");
  std::size_t stored = 0, decoded = 0;
  for (const qmd::shell::EmbeddedAsset& asset : table().assets) {
    const std::string key(asset.key);
    const std::size_t size = qmd::shell::lookup_asset(table(), key)->size();
    stored += asset.brotli.size();
    decoded += size;
    // operator[] gives zero for a name that did not run, for example one left out by a filter; a
    // zero copy time prints a ratio of 0.0.
    const double serve_ns = recorder.nanoseconds["serve" + key];
    const double copy_ns = recorder.nanoseconds["copy" + key];
    // The ratio column is stored over decoded size: 30,000 stored bytes for 100,000 decoded prints
    // 30.0%.
    std::printf("%-40s %12zu %12zu %9.1f%% %13.1fx\n", key.c_str(), asset.brotli.size(), size,
                100.0 * static_cast<double>(asset.brotli.size()) / static_cast<double>(size),
                copy_ns > 0 ? serve_ns / copy_ns : 0.0);
  }
  std::size_t on_disk = 0;
  // Sums every regular file under the build folder; the total equals the table's decoded total
  // only while the folder still holds what the table was generated from.
  for (const auto& item : std::filesystem::recursive_directory_iterator(QMD_DIST_DIR)) {
    if (item.is_regular_file()) on_disk += item.file_size();
  }
  std::printf("%-40s %12zu %12zu %9.1f%%\n", "table / dist", stored, on_disk,
              100.0 * static_cast<double>(stored) / static_cast<double>(on_disk));
  if (on_disk != decoded) std::printf("(dist/ has changed since the table was generated)\n");
  benchmark::Shutdown();
  return 0;
}
