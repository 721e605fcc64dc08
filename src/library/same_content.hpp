#pragma once
// Whether a file holds exactly the given bytes, read in bounded chunks so that comparing with a large file
// never loads it into memory.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

namespace kestrune::library {

inline constexpr std::size_t kCompareChunkSize = std::size_t{1} << 20;  // 1 MiB

// Compares sizes first (a file of another size is never opened), then the content chunk by chunk, stopping
// at the first difference. Any failure to look or read counts as "not the same".
bool file_has_content(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                      std::size_t chunk_size = kCompareChunkSize);

// Gives the next piece of the bytes to compare (at most kCompareChunkSize), or false when they cannot be
// read; called until the pieces add up to the size.
using ChunkSource = std::function<bool(std::span<const std::uint8_t>& next)>;

// Whether the file, whose size is `size`, holds exactly the bytes that `next` gives, piece by piece, with
// nothing after them. The caller has compared the sizes.
bool file_matches(const std::filesystem::path& file, std::uint64_t size, const ChunkSource& next);

}  // namespace kestrune::library
