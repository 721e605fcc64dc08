// The write floor: one plain write of N MiB from a buffer already in memory into a new file, no fsync, as
// the median of a few runs. Prints the median in seconds. With --sync the file is made durable the way a save
// is, before the time stops: fdatasync of the file, then fsync of its folder (the floor that syncs).
//
// Each run removes the file of the one before, so its write lands in the page cache that file has just
// given back. With --keep every run writes a file of its own (write-floor-kept-<run>.bin, or
// write-floor-kept-synced-<run>.bin with --sync) and leaves it for the caller to remove, as saves in a row
// keep theirs: each write then takes page cache that no file has just freed, which on a virtual machine that
// hands free memory back to its host costs about ten times as much.
//
//     write_floor [--sync] [--keep] <folder> <MiB> [runs]

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

}  // namespace

int main(int argc, char** argv) {
    const auto usage = [] {
        std::fprintf(stderr, "usage: write_floor [--sync] [--keep] <folder> <MiB> [runs]\n");
        return 2;
    };
    bool sync = false;
    bool keep = false;
    for (; argc > 1 && std::string_view(argv[1]).starts_with("--"); --argc, ++argv) {
        const std::string_view option(argv[1]);
        if (option == "--sync") {
            sync = true;
        } else if (option == "--keep") {
            keep = true;
        } else {
            return usage();
        }
    }
    if (argc < 3) {
        return usage();
    }
    const std::string folder = argv[1];
    const std::size_t size = std::strtoull(argv[2], nullptr, 10) * 1024U * 1024U;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; i += 4096) {
        bytes[i] = static_cast<unsigned char>(i / 4096);
    }
    std::vector<double> seconds;
    const std::string kept_prefix = folder + (sync ? "/write-floor-kept-synced-" : "/write-floor-kept-");
    for (int run = 0; run < runs; ++run) {
        const std::string file =
            keep ? kept_prefix + std::to_string(run) + ".bin" : folder + "/write-floor.bin";
        ::unlink(file.c_str());
        const auto started = std::chrono::steady_clock::now();
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) {
            std::perror("write_floor: open");
            return 1;
        }
        std::size_t written = 0;
        while (written < size) {
            const ssize_t count = ::write(fd, bytes.data() + written, size - written);
            if (count <= 0) {
                std::perror("write_floor: write");
                return 1;
            }
            written += static_cast<std::size_t>(count);
        }
        if (sync && ::fdatasync(fd) != 0) {
            std::perror("write_floor: fdatasync");
            return 1;
        }
        ::close(fd);
        if (sync && !sync_folder(folder)) {
            std::perror("write_floor: fsync of the folder");
            return 1;
        }
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        if (!keep) {
            ::unlink(file.c_str());
        }
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("%.4f\n", seconds[seconds.size() / 2]);
    return 0;
}
