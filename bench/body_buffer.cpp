// The native side of a large save without the engine: a body buffer allocated for the declared size, filled
// part by part (8 MiB copies, as the parts arrive), then written as a new sample file. Measured three ways
// in one run, each the median of a few, with the minor page faults of one run:
//   file:     a received body on the folder's disk (library::ReceivedBody: an unnamed file, or a hidden one
//             where the file system has no unnamed files), each part filled into its own buffer and written
//             into the file on the library worker, then given its name, as a save of 64 MiB or more does;
//   body:     the application's memory buffer (base::Bytes), as a save does elsewhere;
//   small:    a plain new[] buffer of 4 KiB pages, as saves did before huge-page advice;
//   floor:    a buffer already in memory, reused: filled part by part and written (no allocation).
// file, body and floor also run durable ("file-durable", "body-durable", "floor-sync"): the bytes are on the
// disk before the file is named (write-back started per part, then fdatasync; the folder synced after), as
// a save does; without that, as a staged drag file is written.
//   reuse-compare: a received body compared with an identical file already under its name, which is then
//             reused, as reuse_identical does; its third figure is the peak resident memory above the figure
//             before the comparison, in KiB (-1 where it cannot be read).
// Prints one line per way: "<way> <seconds> <faults>"; a comma-separated list of ways measures only those.
// Without one, every way but reuse-compare.
//
//     body_buffer <folder> <MiB> [runs] [way,way...]

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <functional>
#include <future>
#include <utility>

#include "base/bytes.hpp"
#include "library/received_body.hpp"
#include "library/store_sample_file.hpp"
#include "runtime/serial_worker.hpp"

namespace {

namespace fs = std::filesystem;
using kestrune::library::DuplicateMode;
using kestrune::library::Durability;
constexpr std::size_t kPart = std::size_t{8} << 20;

long minor_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// A figure of this process's memory from /proc/self/status ("VmRSS", "VmHWM"), in KiB; 0 where unreadable.
long status_kib(const std::string& key) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    long kib = 0;
    if (status != nullptr) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            if (std::strncmp(line, (key + ":").c_str(), key.size() + 1) == 0) {
                kib = std::strtol(line + key.size() + 1, nullptr, 10);
            }
        }
        std::fclose(status);
    }
    return kib;
}

// Lets VmHWM start again from the resident size now; false where the system does not allow it.
bool reset_peak() {
    std::FILE* refs = std::fopen("/proc/self/clear_refs", "w");
    if (refs == nullptr) {
        return false;
    }
    const bool done = std::fputs("5", refs) >= 0;
    return std::fclose(refs) == 0 && done;
}

struct Measure {
    double seconds;
    long faults;
};

template <class Run>
Measure median_of(int runs, Run&& run) {
    std::vector<double> seconds;
    long faults = 0;
    for (int i = 0; i < runs; ++i) {
        const long faults_before = minor_faults();
        const auto started = std::chrono::steady_clock::now();
        run();
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        faults = minor_faults() - faults_before;
    }
    std::sort(seconds.begin(), seconds.end());
    return {seconds[seconds.size() / 2], faults};
}

void fill_in_parts(std::uint8_t* buffer, std::size_t size, const std::vector<std::uint8_t>& part) {
    for (std::size_t offset = 0; offset < size; offset += kPart) {
        std::memcpy(buffer + offset, part.data(), std::min(kPart, size - offset));
    }
}

bool report(const kestrune::base::Result<kestrune::library::StoredFile>& stored, bool remove = true) {
    if (!stored) {
        std::fprintf(stderr, "body_buffer: %s\n", stored.error().message.c_str());
        return false;
    }
    if (remove) {
        fs::remove(stored->path);
    }
    return true;
}

bool store(const fs::path& folder, std::span<const std::uint8_t> bytes, Durability durability,
           bool remove = true) {
    return report(kestrune::library::store_sample_file(folder, "body.bin", bytes, DuplicateMode::keep_both,
                                                       durability),
                  remove);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: body_buffer <folder> <MiB> [runs] [way,way...]\n");
        return 2;
    }
    const fs::path folder = fs::path(argv[1]) / "body-buffer";
    fs::create_directories(folder);
    const std::size_t size = std::strtoull(argv[2], nullptr, 10) << 20;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    std::vector<std::uint8_t> part(kPart);
    for (std::size_t i = 0; i < part.size(); ++i) {
        part[i] = static_cast<std::uint8_t>(i * 131 + 7);
    }
    bool ok = true;

    bool file_possible = true;
    kestrune::runtime::SerialWorker worker;
    const auto file_way = [&](Durability durability) {
        return median_of(runs, [&] {
            auto body = kestrune::library::ReceivedBody::start(
                worker, size, [&] { return std::optional<fs::path>(folder); }, durability);
            if (!body) {
                file_possible = false;
                return;
            }
            auto* received = dynamic_cast<kestrune::library::ReceivedBody*>(body->backing());
            for (std::size_t offset = 0; offset < size; offset += kPart) {
                const std::size_t length = std::min(kPart, size - offset);
                std::memcpy(received->receive(offset, length).data(), part.data(), length);
                if (auto stored = received->store(offset); !stored) {
                    std::fprintf(stderr, "body_buffer: %s\n", stored.error().message.c_str());
                    ok = false;
                    return;
                }
            }
            std::promise<bool> saved;
            worker.post([&] {
                if (received->file() == nullptr) {
                    file_possible = false;
                }
                saved.set_value(report(kestrune::library::store_sample_body(
                    folder, "body.bin", *body, DuplicateMode::keep_both, durability)));
            });
            ok = saved.get_future().get() && ok;
        });
    };
    const auto body_way = [&](Durability durability) {
        return median_of(runs, [&] {
            auto bytes = kestrune::base::Bytes::allocate(size);
            fill_in_parts(bytes.data(), size, part);
            ok = store(folder, bytes.span(), durability) && ok;
        });
    };
    std::vector<std::uint8_t> ready;
    const auto ready_buffer = [&]() -> std::vector<std::uint8_t>& {
        if (ready.size() != size) {
            ready.resize(size);
            fill_in_parts(ready.data(), size, part);
        }
        return ready;
    };
    // A received body compared with an identical file under the plain name (reuse_identical): the time, and in
    // place of the faults the peak resident memory above the figure before the comparison, in KiB.
    const auto reuse_way = [&] {
        if (!store(folder, ready_buffer(), Durability::staged, false)) {
            ok = false;
            return Measure{0, 0};
        }
        long peak = 0;
        const Measure measured = median_of(runs, [&] {
            auto body = kestrune::library::ReceivedBody::start(
                worker, size, [&] { return std::optional<fs::path>(folder); }, Durability::saved);
            auto* received = dynamic_cast<kestrune::library::ReceivedBody*>(body->backing());
            for (std::size_t offset = 0; offset < size; offset += kPart) {
                const std::size_t length = std::min(kPart, size - offset);
                std::memcpy(received->receive(offset, length).data(), ready.data() + offset, length);
                ok = received->store(offset).has_value() && ok;
            }
            std::promise<void> compared;
            worker.post([&] {
                const long resting = status_kib("VmRSS");
                const bool measurable = reset_peak();
                const auto stored = kestrune::library::store_sample_body(folder, "body.bin", *body,
                                                                         DuplicateMode::reuse_identical);
                ok = stored.has_value() && !stored->written && ok;
                peak = measurable ? std::max(peak, status_kib("VmHWM") - resting) : -1;
                compared.set_value();
            });
            compared.get_future().get();
        });
        fs::remove(folder / "body.bin");
        return Measure{measured.seconds, peak};
    };
    const std::vector<std::pair<std::string, std::function<Measure()>>> ways{
        {"reuse-compare", reuse_way},
        {"file", [&] { return file_way(Durability::staged); }},
        {"file-durable", [&] { return file_way(Durability::saved); }},
        {"body", [&] { return body_way(Durability::staged); }},
        {"body-durable", [&] { return body_way(Durability::saved); }},
        {"small",
         [&] {
             return median_of(runs, [&] {
                 std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[size]);
                 fill_in_parts(bytes.get(), size, part);
                 ok = store(folder, std::span<const std::uint8_t>(bytes.get(), size), Durability::staged) && ok;
             });
         }},
        {"floor",
         [&] {
             return median_of(runs, [&] {
                 auto& buffer = ready_buffer();
                 fill_in_parts(buffer.data(), size, part);
                 ok = store(folder, buffer, Durability::staged) && ok;
             });
         }},
        // The floor of a durable write: one plain write, then fdatasync, no write-back started early.
        {"floor-sync",
         [&] {
             return median_of(runs, [&] {
                 auto& buffer = ready_buffer();
                 fill_in_parts(buffer.data(), size, part);
                 const fs::path target = folder / "floor-sync.bin";
                 const int descriptor = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                 std::size_t written = 0;
                 while (descriptor >= 0 && written < size) {
                     const ssize_t count = ::write(descriptor, buffer.data() + written, size - written);
                     if (count <= 0) {
                         break;
                     }
                     written += static_cast<std::size_t>(count);
                 }
                 ok = descriptor >= 0 && written == size && ::fdatasync(descriptor) == 0 && ok;
                 if (descriptor >= 0) {
                     ::close(descriptor);
                 }
                 fs::remove(target);
             });
         }},
    };
    const std::string chosen = argc > 4 ? argv[4] : "";
    const auto wanted = [&](const std::string& way) {
        return chosen.empty() ? way != "reuse-compare"
                              : ("," + chosen + ",").find("," + way + ",") != std::string::npos;
    };
    for (const auto& [way, measure] : ways) {
        if (!wanted(way)) {
            continue;
        }
        const Measure measured = measure();
        if (way.starts_with("file") && !file_possible) {
            continue;
        }
        std::printf("%s %.4f %ld\n", way.c_str(), measured.seconds, measured.faults);
    }
    fs::remove_all(folder);
    return ok ? 0 : 1;
}
