// The settings loader: whatever "settings.json" holds, loading never fails and gives an object; writing that
// object back and loading again gives the same object, and writing it once more gives the same bytes. The
// text rules are checked on every input, the store with a real file on a share of them.
//
// Input: the bytes of "settings.json".

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "fuzz/fuzz_input.hpp"
#include "library/settings_store.hpp"
#include "library/settings_text.hpp"

namespace {

using namespace kestrune;
namespace fuzz = kestrune::fuzz;

class FolderUnderTemp : public platform::KnownFolders {
  public:
    FolderUnderTemp() {
        // Memory-backed when the machine has it: every save flushes the file to its disk.
        const std::filesystem::path shm = "/dev/shm";
        root_ = (std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path()) /
                ("kestrune-fuzz-settings-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_ / "app");
    }
    std::optional<std::filesystem::path> documents() const override { return root_; }
    std::optional<std::filesystem::path> roaming_app_data() const override { return root_; }
    ~FolderUnderTemp() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    std::filesystem::path settings_file() const { return root_ / "app" / library::kSettingsFileName; }

  private:
    std::filesystem::path root_;
};

std::string file_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const FolderUnderTemp folders;
    static const library::SettingsStore store(folders, "app", "0.1.0");
    const std::string_view text = fuzz::as_text(data, size);

    // The text rules on their own.
    if (const auto parsed = library::parse_settings_text(text)) {
        fuzz::expect(parsed->is_object(), "settings text holds an object");
        const auto written = library::settings_text(*parsed);
        fuzz::expect(written.has_value(), "a loaded object can be written");
        const auto again = library::parse_settings_text(*written);
        fuzz::expect(again.has_value() && *again == *parsed, "written settings read back the same", *written);
        fuzz::expect(library::settings_text(*again) == written, "writing twice gives the same text",
                     *written);
    }

    // The store, through a real file: for one input in 16 (chosen by its bytes, so a finding replays),
    // since every save flushes the file.
    if (std::hash<std::string_view>{}(text) % 16 != 0) {
        return 0;
    }
    {
        std::ofstream out(folders.settings_file(), std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    const nlohmann::json loaded = store.load_settings();
    fuzz::expect(loaded.is_object(), "loading gives an object");
    fuzz::expect(store.save_settings(loaded).has_value(), "a loaded object can be saved");
    const std::string first = file_bytes(folders.settings_file());
    fuzz::expect(store.load_settings() == loaded, "saved settings load back the same", first);
    fuzz::expect(store.save_settings(store.load_settings()).has_value(), "saving again succeeds");
    fuzz::expect(file_bytes(folders.settings_file()) == first, "saving again writes the same bytes", first);
    return 0;
}
