// The Windows forms of the library tests' fault fixtures: a folder refusing new entries through its access
// control list. Windows has no memory-backed disk a test can mount and no cap on the size of written files.
#include <windows.h>
// After windows.h, which the access control headers need.
#include <aclapi.h>

#include <stdexcept>
#include <utility>

#include "library_test_support.hpp"

namespace kestrune::library::testing {

namespace {

// Adds (or takes away again) an entry denying everyone the adding of files and folders to `folder`.
bool set_denied_new_entries(const std::filesystem::path& folder, bool on) {
    // Reads the folder's access list, merges one entry into a copy and writes the copy back. Any
    // failing step gives false, and only the last call changes the folder.
    PACL current = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &current, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    wchar_t everyone[] = L"EVERYONE";
    EXPLICIT_ACCESSW entry{};
    entry.grfAccessPermissions = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY;
    entry.grfAccessMode = on ? DENY_ACCESS : REVOKE_ACCESS;
    // The entry applies to the folder alone, so files and subfolders already in it keep their own
    // access lists.
    entry.grfInheritance = NO_INHERITANCE;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    // ptstrName is not const, so the name sits in a local array rather than being pointed at as a
    // literal.
    entry.Trustee.ptstrName = everyone;
    PACL changed = nullptr;
    bool done = SetEntriesInAclW(1, &entry, current, &changed) == ERROR_SUCCESS;
    if (done) {
        // SetNamedSecurityInfoW also takes a non-const name, hence the copy of the path.
        std::wstring name = folder.native();
        done = SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                     changed, nullptr) == ERROR_SUCCESS;
        LocalFree(changed);
    }
    // `current` points into this descriptor, so it is freed only after the merge has read it.
    LocalFree(descriptor);
    return done;
}

// Whether a new file can still be made in `folder` (the probe is removed again).
bool takes_new_files(const std::filesystem::path& folder) {
    // CREATE_NEW makes an existing probe count as a failure, and so does any other reason the file
    // cannot be made. The delete-on-close flag means CloseHandle below is what removes the probe.
    const std::filesystem::path probe = folder / "lock-probe";
    const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(file);
    return true;
}

}  // namespace

std::filesystem::path name_not_unicode(std::string_view stem) {
    // Each byte of the stem becomes one wide unit, which suits ASCII stems. The added 0xD800 is a
    // high surrogate with no partner: "kick" becomes five units that form no valid Unicode text.
    std::wstring name(stem.begin(), stem.end());
    name.push_back(static_cast<wchar_t>(0xD800));
    return name;
}

bool keeps_file_name(const std::filesystem::path& scratch_parent, const std::filesystem::path& name,
                     std::string& why_not) {
    // Makes a folder of that name and lists the scratch folder to see what was really stored.
    // Comparing native units catches a file system that accepts the name but replaces the
    // surrogate.
    const std::filesystem::path scratch = scratch_parent / "name-check";
    std::filesystem::create_directories(scratch);
    bool kept = false;
    std::error_code failed;
    // The error code overload keeps a refused name from throwing, so refusal and alteration both
    // end as false, after the scratch folder is removed.
    std::filesystem::create_directory(scratch / name, failed);
    if (!failed) {
        for (const auto& entry : std::filesystem::directory_iterator(scratch)) {
            kept = kept || entry.path().filename().native() == name.native();
        }
    }
    std::filesystem::remove_all(scratch);
    if (!kept) {
        why_not = "this file system does not keep an unpaired surrogate in a file name (wine 8 does not)";
    }
    return kept;
}

std::optional<bool> marked_hidden(const std::filesystem::path& file) {
    // A file whose attributes cannot be read, such as a missing one, gives nullopt, which keeps it
    // apart from a file that is there and not hidden.
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return std::nullopt;
    }
    return (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
}

bool create_new_file(const std::filesystem::path& file, std::string_view content) {
    // CREATE_NEW fails when the name is taken, so existing content is not overwritten.
    const HANDLE handle =
        CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    // A write that stores fewer bytes than given counts as failed too.
    const bool done =
        WriteFile(handle, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
        written == content.size();
    CloseHandle(handle);
    return done;
}

bool create_link(const std::filesystem::path& target, const std::filesystem::path& link, std::string& why_not,
                 bool to_folder) {
    // The first flag lets a process without elevation make links in developer mode. Windows fixes
    // whether a link is for a file or a folder when it is made, so the caller has to say which.
    const DWORD flags =
        SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE | (to_folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
    // Wine 8 reports success without making the link, so the link itself is looked for.
    const bool made = CreateSymbolicLinkW(link.c_str(), target.c_str(), flags) != 0;
    // This call reads the link's own attributes and does not follow it, so a link to a missing
    // target still counts as made.
    const DWORD attributes = GetFileAttributesW(link.c_str());
    if (made && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return true;
    }
    why_not =
        "this system does not let the test make a symbolic link (Windows needs developer mode or the right "
        "to "
        "create links; wine 8 makes none)";
    return false;
}

std::optional<LockedFolder> LockedFolder::lock(const std::filesystem::path& folder, std::string& why_not) {
    // Adds the denying entry, then tries to make a file, since a changed access list proves
    // nothing where it is not enforced.
    if (!set_denied_new_entries(folder, true)) {
        why_not = "the test cannot change the folder's access control list";
        return std::nullopt;
    }
    if (takes_new_files(folder)) {
        // No LockedFolder is returned on this path, so no destructor would take the entry away
        // again.
        set_denied_new_entries(folder, false);
        why_not = "this system does not enforce a folder's access control list (wine does not)";
        return std::nullopt;
    }
    return LockedFolder(folder, How::access_list);
}

LockedFolder::~LockedFolder() {
    // An empty path means there is no entry to take away. A failure to remove it is ignored, as a
    // destructor has no way to report it.
    if (!folder_.empty()) {
        set_denied_new_entries(folder_, false);
    }
}

std::string kind_name(DiskKind kind) {
    // Indexed by the enumerator's value, so the names must stay in the order of DiskKind, with
    // values 0 to 6.
    constexpr const char* kNames[] = {"tmpfs", "ext4", "xfs", "btrfs", "fat32", "exfat", "ntfs"};
    return kNames[static_cast<int>(kind)];
}

std::optional<SmallDisk> SmallDisk::mount(const std::filesystem::path&, std::uint64_t, std::string& why_not,
                                          DiskKind) {
    // This form never gives a disk, so callers must handle nullopt and can show the reason.
    why_not = "Windows has no small disk that a test could mount to run out of space";
    return std::nullopt;
}

SmallDisk::~SmallDisk() = default;

void SmallDisk::fill(const std::string&) const {
    // mount hands out no disk here, so reaching this is a mistake in the test and not a condition
    // to report.
    throw std::logic_error("no small disk is mounted on Windows");
}

void SmallDisk::fill_leaving(const std::string&, std::uint64_t) const {
    throw std::logic_error("no small disk is mounted on Windows");
}

std::optional<FileSizeLimit> FileSizeLimit::cap(std::uint64_t, std::string& why_not) {
    why_not =
        "Windows has no cap on the size of the files a process writes, so no write can be made to fail part "
        "way";
    return std::nullopt;
}

FileSizeLimit::~FileSizeLimit() = default;

std::string windows_text(unsigned long code) {
    wchar_t* buffer = nullptr;
    // With the allocate flag the system makes the buffer, which is why the address of the pointer
    // is passed and LocalFree follows. Inserts are ignored because no arguments are given for
    // placeholders in the message.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // An unknown code leaves the buffer null and the length 0, which gives an empty text.
    std::wstring text(buffer != nullptr ? buffer : L"", length);
    LocalFree(buffer);
    // System messages usually end in a line break, which would spoil a comparison with text inside
    // a longer message.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
        text.pop_back();
    }
    // The first call only measures the UTF-8 length and the second one writes. Passing the length
    // explicitly keeps a terminator out of the result; an empty text measures 0 and stays empty.
    std::string utf8(
        static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                                     nullptr, 0, nullptr, nullptr)),
        '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(),
                        static_cast<int>(utf8.size()), nullptr, nullptr);
    return utf8;
}

std::string missing_folder_text() {
    // Asking the system for the text keeps expectations right whatever language Windows runs in.
    return windows_text(ERROR_PATH_NOT_FOUND);
}

}  // namespace kestrune::library::testing
