#pragma once
// The frame in which a later start hands its command line and working folder to the running instance
// (the payload of one WM_COPYDATA). Built and read here, so the window procedure only moves bytes.
//
// Layout, all integers little-endian 32-bit: the count of texts, then each text as its byte length and its
// UTF-8 bytes. The first text is the working folder, the rest the arguments, program path first. Nothing may
// follow the last text.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kestrune::win32 {

// The WM_COPYDATA tag (dwData) of a command-line hand-over, version 1.
inline constexpr std::uintptr_t kCommandLineTag = 0x4B53'4C31;  // "KSL1"

struct HandedCommandLine {
    std::string working_folder;
    std::vector<std::string> arguments;  // program path first
    bool operator==(const HandedCommandLine&) const = default;
};

std::vector<std::uint8_t> encode_command_line(const HandedCommandLine& command_line);

// nullopt for anything that is not exactly one well-formed frame with a program path.
std::optional<HandedCommandLine> decode_command_line(std::span<const std::uint8_t> frame);

}  // namespace kestrune::win32
