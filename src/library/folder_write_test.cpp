/*
 * Tests writability by really creating a file, not by reading permissions.
 */
#include "library/folder_write_test.hpp"

#include <fstream>

namespace kestrune::library {

bool can_write_folder(const std::filesystem::path& folder) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        return false;
    }
    const auto probe = folder / kWriteTestFileName;
    bool written = false;
    {
        std::ofstream out(probe, std::ios::binary | std::ios::trunc);
        if (out) {
            out << "ok";
            // Buffered bytes may reach the system only on close, so the stream's state is read
            // after it to catch late failures.
            out.close();
            written = !out.fail();
        }
    }
    std::filesystem::remove(probe, error);  // whether the delete succeeds does not matter
    return written;
}

}  // namespace kestrune::library
