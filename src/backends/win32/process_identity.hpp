#pragma once
// What a process runs and for whom: the full path of its program and the user of its token. A later start
// hands its command line (a sign-in code among it) only to a process that runs this very program for this
// very user; any process of the session can make a window or a lock under the application's name.

#include <windows.h>

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace kestrune::win32 {

struct ProcessIdentity {
    std::wstring program;            // full Win32 path of its image, short names made long
    std::vector<std::uint8_t> user;  // the SID of its token's user
};

// Each needs a handle with PROCESS_QUERY_LIMITED_INFORMATION; the failure text says what could not be read.
std::expected<ProcessIdentity, std::string> process_identity(HANDLE process);
std::expected<std::vector<std::uint8_t>, std::string> process_user(HANDLE process);

// Why `other` is not `own` (another program or another user), or nothing when it runs the same program (the
// paths compared without regard to case, as the file system names them) for the same user.
std::expected<void, std::string> same_program_and_user(const ProcessIdentity& own,
                                                       const ProcessIdentity& other);

}  // namespace kestrune::win32
