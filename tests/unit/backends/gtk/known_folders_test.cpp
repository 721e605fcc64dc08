// The GTK backend's known folders: the documents folder the user-dirs configuration names, and "Documents" in
// the home folder when it names none or names the home folder itself. The real GLib reads a throwaway home
// (see glib_test_main.cpp).

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>

#include <glib.h>
#include <gtest/gtest.h>

#include "backends/gtk/known_folders.hpp"
#include "fakes/fake_platform.hpp"
#include "glib_test_home.hpp"
#include "library/library_folder.hpp"
#include "library/settings_store.hpp"

namespace kestrune::gtk {
namespace {

namespace fs = std::filesystem;
using testing::test_home;

// ---- the rule, on given texts ----

struct DocumentsRow {
    std::string name;
    // Null and "" are separate inputs: null is no configured folder at all, "" an empty one. The
    // rows expect the same fallback for both, so neither may reach the result as a path.
    const char* configured;
    const char* home;
    // Holds nullopt where no absolute folder can be formed: nothing is configured and the home
    // folder is null or relative.
    std::optional<fs::path> documents;
};

// GoogleTest prints a failing row through this operator. Without it the report would show the
// struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const DocumentsRow& row) {
    return out << row.name;
}

class DocumentsRule : public ::testing::TestWithParam<DocumentsRow> {};

TEST_P(DocumentsRule, ConfiguredFolderElseDocumentsInHome) {
    EXPECT_EQ(documents_folder(GetParam().configured, GetParam().home), GetParam().documents);
}

// The home folder is recognised by what the path means, not by its spelling: "/home//ann/." and
// "/home/ann/" both reduce to /home/ann, so the result is /home/ann/Documents. A relative "Papers"
// is treated like no configuration. An absolute configured folder needs no home, as "/srv/papers"
// with a null home shows.
INSTANTIATE_TEST_SUITE_P(
    Configurations, DocumentsRule,
    ::testing::Values(
        DocumentsRow{"Configured", "/home/ann/Papers", "/home/ann", fs::path("/home/ann/Papers")},
        DocumentsRow{"NotConfigured", nullptr, "/home/ann", fs::path("/home/ann/Documents")},
        DocumentsRow{"Empty", "", "/home/ann", fs::path("/home/ann/Documents")},
        DocumentsRow{"HomeItself", "/home/ann", "/home/ann", fs::path("/home/ann/Documents")},
        DocumentsRow{"HomeWithSeparator", "/home/ann/", "/home/ann", fs::path("/home/ann/Documents")},
        DocumentsRow{"HomeSpelledLonger", "/home//ann/.", "/home/ann/", fs::path("/home/ann/Documents")},
        DocumentsRow{"Relative", "Papers", "/home/ann", fs::path("/home/ann/Documents")},
        DocumentsRow{"ConfiguredWithoutHome", "/srv/papers", nullptr, fs::path("/srv/papers")},
        DocumentsRow{"NothingAtAll", nullptr, nullptr, std::nullopt},
        DocumentsRow{"RelativeHome", nullptr, "home/ann", std::nullopt}),
    [](const auto& row) { return row.param.name; });

// ---- the real GLib, in the throwaway home ----

class XdgDocuments : public ::testing::Test {
  protected:
    // Removing the file does not change what GLib has already cached, so a test must still reload
    // the cache, directly or through write_user_dirs, before it asks for a folder.
    void SetUp() override { fs::remove(user_dirs()); }
    // The file goes before the reload, so the reload finds no configuration and the next test does
    // not inherit this one's folder.
    void TearDown() override {
        fs::remove(user_dirs());
        fs::remove_all(test_home / "Documents");
        g_reload_user_special_dirs_cache();
    }

    static fs::path user_dirs() { return test_home / ".config" / "user-dirs.dirs"; }
    static void write_user_dirs(const std::string& text) {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before GLib reads it again.
        std::ofstream(user_dirs()) << text;
        g_reload_user_special_dirs_cache();
    }
};

TEST_F(XdgDocuments, WithoutUserDirsFileTheHomeDocumentsFolderIsUsedAndCreatedOnDemand) {
    g_reload_user_special_dirs_cache();
    const XdgKnownFolders folders;
    ASSERT_EQ(folders.documents(), test_home / "Documents");

    // Nothing made it yet; the first write to the default library folder makes both.
    ASSERT_FALSE(fs::exists(test_home / "Documents"));
    const fakes::TempDir roaming;
    // Passes on the documents folder GLib gave, but keeps the roaming folder in a temporary place
    // of its own.
    const fakes::FakeKnownFolders known(folders.documents(), roaming.path());
    const library::SettingsStore store(known, "com.example.kestrune", "1.0.0");
    const auto folder = library::resolve_library_folder(store);
    ASSERT_TRUE(folder.has_value()) << folder.error().message;
    EXPECT_EQ(*folder, test_home / "Documents" / "KESTRUNE");
    EXPECT_TRUE(fs::is_directory(*folder));
}

TEST_F(XdgDocuments, UserDirsNamingTheHomeFolderFallsBackToHomeDocuments) {
    // "$HOME/" is the home folder itself, so the configured value is passed over in favour of
    // Documents below it.
    write_user_dirs("XDG_DOCUMENTS_DIR=\"$HOME/\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n");
    EXPECT_EQ(XdgKnownFolders().documents(), test_home / "Documents");
}

TEST_F(XdgDocuments, UserDirsNamingAFolderIsUsed) {
    write_user_dirs("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    // Papers is never created, so a configured folder is reported whether or not it exists.
    EXPECT_EQ(XdgKnownFolders().documents(), test_home / "Papers");
}

}  // namespace
}  // namespace kestrune::gtk
