#include "drag_test_support.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include <gtest/gtest.h>

namespace kestrune::drag::testing {

base::RawInput raw_input(std::string_view file_name_header, std::string_view bytes) {
    base::RawInput input;
    input.body =
        base::Bytes::copy_of(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    input.headers.add("x-file-name", std::string(file_name_header));
    return input;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("could not write " + path.string());
    }
}

DragFileEntry entry_for(const std::filesystem::path& path, bool written, bool dropped_out) {
    return DragFileEntry{path, written, dropped_out, os::identity_at(path)};
}

DragFolders::DragFolders()
    : known_(temp_.path() / "Documents", temp_.path() / "AppData"),
      settings_(known_, "com.example.kestrune", "0.1.0") {}

bridge::CommandOutcome DragFolders::prepare(std::string_view id, std::string_view file_name,
                                            std::string_view bytes) {
    return prepare_drag(files_, settings_, id, raw_input(file_name, bytes));
}

std::filesystem::path DragFolders::stage(std::string_view id, std::string_view file_name,
                                         std::string_view bytes) {
    auto reply = prepare(id, file_name, bytes);
    if (!reply) {
        // ADD_FAILURE marks the test failed but lets it run on, so the caller gets an empty path.
        ADD_FAILURE() << "prepare_drag failed: " << reply.error().message;
        return {};
    }
    auto entry = files_.entry(id);
    if (!entry) {
        ADD_FAILURE() << "prepare_drag registered nothing";
        return {};
    }
    return entry->path;
}

}  // namespace kestrune::drag::testing
