// Which file a name leads to, on Windows: the volume serial number and the file index of what sits at the
// path itself (a link or other reparse point is opened as itself, not followed).
#include "os/file_identity.hpp"

#include <windows.h>

#include "base/file_system_rule.hpp"

namespace kestrune::os {

namespace {

struct FileAtPath {
    FileIdentity identity;
    bool regular = false;
};

std::optional<FileAtPath> file_at(const std::filesystem::path& path) {
    base::check_file_system_use("read a file's identity");
    const HANDLE file =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool read = GetFileInformationByHandle(file, &information) != 0;
    CloseHandle(file);
    if (!read) {
        return std::nullopt;
    }
    const DWORD not_regular = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    return FileAtPath{
        FileIdentity{information.dwVolumeSerialNumber,
                     (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow},
        (information.dwFileAttributes & not_regular) == 0};
}

}  // namespace

std::optional<FileIdentity> identity_at(const std::filesystem::path& path) {
    const auto found = file_at(path);
    if (!found) {
        return std::nullopt;
    }
    return found->identity;
}

bool remove_if_same_file(const std::filesystem::path& path, const FileIdentity& expected) {
    const auto found = file_at(path);
    if (!found || !found->regular || found->identity != expected) {
        return false;
    }
    return DeleteFileW(path.c_str()) != 0;
}

}  // namespace kestrune::os
