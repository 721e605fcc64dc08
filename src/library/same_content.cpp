/*
 * Compares a file with expected bytes that arrive in pieces, reading the file into one reused
 * buffer. file_has_content handles bytes already in memory: it checks type and size, then feeds
 * slices to file_matches, which does the reading.
 */
#include "library/same_content.hpp"

#include <algorithm>
#include <fstream>
#include <memory>

#include "base/file_system_rule.hpp"

namespace kestrune::library {

bool file_matches(const std::filesystem::path& file, std::uint64_t size, const ChunkSource& next) {
    base::check_file_system_use("compare a file");
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return false;
    }
    const auto buffer = std::make_unique<char[]>(kCompareChunkSize);
    for (std::uint64_t compared = 0; compared < size;) {
        std::span<const std::uint8_t> piece;
        // An empty piece would loop forever, one above the chunk size would overrun the buffer,
        // and one past the total is refused: with size 10 and 8 compared, a piece of 3 exceeds the
        // 2 left.
        if (!next(piece) || piece.empty() || piece.size() > kCompareChunkSize ||
            piece.size() > size - compared) {
            return false;
        }
        in.read(buffer.get(), static_cast<std::streamsize>(piece.size()));
        if (static_cast<std::size_t>(in.gcount()) != piece.size() ||
            !std::equal(piece.begin(), piece.end(), reinterpret_cast<const std::uint8_t*>(buffer.get()))) {
            return false;
        }
        compared += piece.size();
    }
    // The file must end where the bytes end (it may have grown since its size was read).
    return in.peek() == std::ifstream::traits_type::eof();
}

bool file_has_content(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                      std::size_t chunk_size) {
    base::check_file_system_use("compare a file");
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return false;
    }
    const auto size = std::filesystem::file_size(file, error);
    if (error || size != bytes.size()) {
        return false;
    }
    // A chunk size of 0 would give empty pieces, which file_matches refuses.
    chunk_size = std::clamp<std::size_t>(chunk_size, 1, kCompareChunkSize);
    return file_matches(file, size, [&](std::span<const std::uint8_t>& next) {
        // Each call cuts a slice off the front: 5 bytes in chunks of 2 come as 2, 2 and 1.
        next = bytes.first(std::min(chunk_size, bytes.size()));
        bytes = bytes.subspan(next.size());
        return true;
    });
}

}  // namespace kestrune::library
