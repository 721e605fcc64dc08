#pragma once
// Whether a file holds exactly the given bytes, read in bounded chunks so that comparing with a large file
// never loads it into memory.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace kestrune::library {

inline constexpr std::size_t kCompareChunkSize = std::size_t{1} << 20;  // 1 MiB

// Compares sizes first (a file of another size is never opened), then the content chunk by chunk, stopping
// at the first difference. Any failure to look or read counts as "not the same".
bool file_has_content(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                      std::size_t chunk_size = kCompareChunkSize);

}  // namespace kestrune::library
