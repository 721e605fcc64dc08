// Writing a sample into the library folder, and the reuse test against an identical file, for sample sizes
// from a one-shot to a long loop; the folder's write test. Files go to a scratch folder under the system's
// temporary folder.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "library/same_content.hpp"
#include "library/store_sample_file.hpp"
#include "library/write_probe.hpp"

namespace {

namespace fs = std::filesystem;
using kestrune::library::DuplicateMode;

std::vector<std::uint8_t> sample_bytes(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::mt19937 random(7);
    for (auto& byte : bytes) {
        byte = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

fs::path scratch_folder(const std::string& name) {
    auto folder = fs::temp_directory_path() / ("kestrune-bench-" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// keep_both writes a new file each time; the folder is emptied between iterations, outside the timing.
void BM_StoreNewSample(benchmark::State& state) {
    const auto bytes = sample_bytes(static_cast<std::size_t>(state.range(0)));
    const auto folder = scratch_folder("store");
    for (auto _ : state) {
        auto stored =
            kestrune::library::store_sample_file(folder, "loop.wav", bytes, DuplicateMode::keep_both);
        if (!stored) {
            state.SkipWithError(stored.error().message.c_str());
            break;
        }
        state.PauseTiming();
        fs::remove(stored->path);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    fs::remove_all(folder);
}
BENCHMARK(BM_StoreNewSample)->Arg(256 << 10)->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

// reuse_identical against a file with the same bytes: a full chunked comparison, nothing written.
void BM_ReuseIdenticalSample(benchmark::State& state) {
    const auto bytes = sample_bytes(static_cast<std::size_t>(state.range(0)));
    const auto folder = scratch_folder("reuse");
    auto first = kestrune::library::store_sample_file(folder, "loop.wav", bytes, DuplicateMode::keep_both);
    if (!first) {
        state.SkipWithError(first.error().message.c_str());
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(kestrune::library::file_has_content(first->path, bytes));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    fs::remove_all(folder);
}
BENCHMARK(BM_ReuseIdenticalSample)
    ->Arg(256 << 10)
    ->Arg(8 << 20)
    ->Arg(64 << 20)
    ->Unit(benchmark::kMillisecond);

// The library folder's write test, which the settings view runs on every call: the unnamed probe it uses
// where the file system has unnamed files, against the named probe (created, written, removed) it uses
// elsewhere.
template <bool Named>
void BM_WriteProbe(benchmark::State& state) {
    const auto folder = scratch_folder(Named ? "probe-named" : "probe-unnamed");
    for (auto _ : state) {
        const bool writable = Named ? kestrune::library::can_write_folder_with_named_probe(folder)
                                    : kestrune::library::can_write_folder(folder);
        if (!writable) {
            state.SkipWithError("the scratch folder refused the probe");
            break;
        }
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_WriteProbe<false>)->Name("BM_WriteProbe/unnamed")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteProbe<true>)->Name("BM_WriteProbe/named")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
