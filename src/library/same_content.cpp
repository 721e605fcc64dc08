/*
 * Compares a file with a byte span, cheapest checks first: file type, then size, then content. The
 * span loses each matched chunk from its front, so what is left of it is also the loop's progress.
 * One buffer serves all chunks.
 */
#include "library/same_content.hpp"

#include <algorithm>
#include <fstream>
#include <memory>

namespace kestrune::library {

bool file_has_content(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                      std::size_t chunk_size) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return false;
    }
    const auto size = std::filesystem::file_size(file, error);
    if (error || size != bytes.size()) {
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return false;
    }
    // A chunk size of 0 would make every step 0 and the loop endless.
    chunk_size = std::max<std::size_t>(chunk_size, 1);
    const auto buffer =
        std::make_unique<char[]>(std::min(chunk_size, std::max<std::size_t>(bytes.size(), 1)));
    while (!bytes.empty()) {
        const auto step = std::min(chunk_size, bytes.size());
        in.read(buffer.get(), static_cast<std::streamsize>(step));
        // A short read means the file shrank after its size was taken, or the read failed.
        if (static_cast<std::size_t>(in.gcount()) != step ||
            !std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(step),
                        reinterpret_cast<const std::uint8_t*>(buffer.get()))) {
            return false;
        }
        bytes = bytes.subspan(step);
    }
    // The file must end where the bytes end (it may have grown since its size was read).
    return in.peek() == std::ifstream::traits_type::eof();
}

}  // namespace kestrune::library
