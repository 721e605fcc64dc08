/*
 * Turns a command line into one flat byte frame and back. Writing appends each text behind its
 * length; reading takes the same pieces off the front of a shrinking view and gives up at the
 * first piece that does not fit. The bytes are treated as untrusted input, so counts and lengths
 * are checked before use.
 */
#include "backends/win32/command_line_message.hpp"

namespace kestrune::win32 {

namespace {

// Far above any real command line (Windows caps one at 32767 UTF-16 units), low enough that a forged
// count cannot make the reader reserve much.
constexpr std::uint32_t kMaxTexts = 8192;

// Lowest byte first whatever the machine's own order: 258 becomes 2, 1, 0, 0.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void put_text(std::vector<std::uint8_t>& out, const std::string& text) {
    put_u32(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// Only a view: the bytes must outlive the reader.
class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::optional<std::uint32_t> u32() {
        if (bytes_.size() < 4) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            // Widened before the shift, since a byte of 128 or more moved up by 24 would not fit a
            // signed int.
            value |= static_cast<std::uint32_t>(bytes_[static_cast<std::size_t>(i)]) << (8 * i);
        }
        bytes_ = bytes_.subspan(4);
        return value;
    }

    std::optional<std::string> text() {
        const auto length = u32();
        // Compared with the bytes that are left before anything is copied; a length of zero gives
        // an empty text.
        if (!length || *length > bytes_.size()) {
            return std::nullopt;
        }
        std::string text(bytes_.begin(), bytes_.begin() + *length);
        bytes_ = bytes_.subspan(*length);
        return text;
    }

    bool at_end() const { return bytes_.empty(); }

  private:
    std::span<const std::uint8_t> bytes_;
};

}  // namespace

std::vector<std::uint8_t> encode_command_line(const HandedCommandLine& command_line) {
    std::vector<std::uint8_t> out;
    // The extra one is the working folder: two arguments give a count of 3. Without arguments the
    // count is 1, which the decoder refuses.
    put_u32(out, static_cast<std::uint32_t>(command_line.arguments.size() + 1));
    put_text(out, command_line.working_folder);
    for (const std::string& argument : command_line.arguments) {
        put_text(out, argument);
    }
    return out;
}

std::optional<HandedCommandLine> decode_command_line(std::span<const std::uint8_t> frame) {
    Reader reader(frame);
    const auto count = reader.u32();
    // The working folder and the program path at least.
    if (!count || *count < 2 || *count > kMaxTexts) {
        return std::nullopt;
    }
    HandedCommandLine command_line;
    auto folder = reader.text();
    if (!folder) {
        return std::nullopt;
    }
    command_line.working_folder = std::move(*folder);
    // Starts at 1 because the folder has already used up one of the counted texts.
    for (std::uint32_t i = 1; i < *count; ++i) {
        auto argument = reader.text();
        if (!argument) {
            return std::nullopt;
        }
        command_line.arguments.push_back(std::move(*argument));
    }
    if (!reader.at_end()) {
        return std::nullopt;
    }
    return command_line;
}

}  // namespace kestrune::win32
