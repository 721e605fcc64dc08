/*
 * Checks how a program is made the default handler of a link scheme, from the text of its desktop
 * entry to the files left in the user's folders. The text tests call plain functions. The
 * registration tests run DesktopEntrySchemeRegistrar against throwaway XDG folders, then read the
 * entry, the link and mimeapps.list back from disk. XdgFolders sets those folders up for the whole
 * process and must do so before GLib first looks; the fixture empties the data and config folders
 * and picks a new application id before each test. InstalledEntryTest adds a system folder, where
 * an entry can already stand beside the user's own.
 */
#include "backends/gtk/scheme_registration.hpp"

#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fakes/fake_platform.hpp"

namespace kestrune::gtk {
namespace {

namespace fs = std::filesystem;

const std::string kHandlerType = "x-scheme-handler/kestrune";

// ---- the Exec program ----

struct ExecRow {
    // Also becomes part of the test's name, so it may hold only letters, digits and underscores.
    std::string name;
    std::string program;
    std::optional<std::string> exec;  // nullopt: refused
};

std::ostream& operator<<(std::ostream& out, const ExecRow& row) {
    return out << row.name;
}

class ExecProgramText : public ::testing::TestWithParam<ExecRow> {};

// A refusal must come with a non-empty message, as the caller has nothing else to report.
TEST_P(ExecProgramText, PlainPathsStayBareOthersAreQuotedOrRefused) {
    const auto exec = exec_program_text(GetParam().program);
    if (GetParam().exec) {
        ASSERT_TRUE(exec.has_value()) << exec.error();
        EXPECT_EQ(*exec, *GetParam().exec);
    } else {
        ASSERT_FALSE(exec.has_value()) << *exec;
        EXPECT_FALSE(exec.error().empty());
    }
}

// For a '$' in the path, quoting gives \$ and the string-value rule then gives \\$ in the file. A
// path with a space only gains quotes. Refused are '%', which begins a field code in an Exec line,
// a line break, which would end the line, a relative path, and the byte FF, which cannot occur in
// UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Programs, ExecProgramText,
    ::testing::Values(
        ExecRow{"Plain", "/opt/kestrune-1.2/bin/kestrune_x+y", "/opt/kestrune-1.2/bin/kestrune_x+y"},
        ExecRow{"Space", "/home/a b/kestrune", "\"/home/a b/kestrune\""},
        // '"', '`', '$' take one backslash, which the string-value rule doubles; '\' becomes four.
        ExecRow{"ShellCharacters", "/x/\"q\"/`c`/$v/k", R"("/x/\\"q\\"/\\`c\\`/\\$v/k")"},
        ExecRow{"Backslash", "/x/a\\b", R"("/x/a\\\\b")"},
        ExecRow{"NonAscii", "/home/j\xC3\xBCrgen/kestrune", "\"/home/j\xC3\xBCrgen/kestrune\""},
        ExecRow{"Percent", "/x/100%/kestrune", std::nullopt},
        ExecRow{"Relative", "build/kestrune", std::nullopt}, ExecRow{"LineBreak", "/x/a\nb", std::nullopt},
        ExecRow{"NotUtf8", "/x/\xFF/kestrune", std::nullopt}),
    [](const auto& row) { return row.param.name; });

// The name is written into the entry's MimeType line, where ';' separates values and a line break
// would begin a new line. The bad names cover both, as well as the empty name, an upper-case
// letter and a leading digit.
TEST(SchemeName, LowerCaseLetterThenLettersDigitsPlusMinusDot) {
    EXPECT_TRUE(is_scheme_name("kestrune"));
    EXPECT_TRUE(is_scheme_name("web+kestrune-2.x"));
    for (const char* bad :
         {"", "Kestrune", "2kestrune", "kes trune", "kestrune;", "kestrune\n", "kes/trune"}) {
        EXPECT_FALSE(is_scheme_name(bad)) << bad;
    }
}

// Compares the whole text, so the order of the lines and the final line break count too. Each
// scheme becomes one x-scheme-handler type with its own closing ';', the last one included.
TEST(DesktopEntry, NamesTheProgramAndEverySchemeAndStaysOutOfMenus) {
    const std::string text = desktop_entry_text(SchemeHandlerEntry{
        .application_id = "localhost.kestrune",
        .name = "KESTRUNE",
        .exec_program = "/opt/kestrune/kestrune",
        .schemes = {"kestrune", "other"},
    });
    EXPECT_EQ(text,
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=KESTRUNE\n"
              "Exec=/opt/kestrune/kestrune %u\n"
              "Icon=localhost.kestrune\n"
              "Terminal=false\n"
              "NoDisplay=true\n"
              "MimeType=x-scheme-handler/kestrune;x-scheme-handler/other;\n"
              "X-KESTRUNE-Written-At-Start=true\n");
}

// ---- registration in a throwaway user's folders ----

// GLib reads the XDG folders once per process, so every test shares one throwaway set, emptied in between.
// GLib also caches what it has read of them and notices changes only later; so each test registers under an
// application id of its own, and the outcome is read from the files rather than asked of GLib.
class XdgFolders : public ::testing::Environment {
  public:
    // Runs before the first test. The system folders are named but not created, so entries
    // installed on the machine running the tests cannot influence the outcome.
    void SetUp() override {
        // The process id keeps test programs that run at the same time out of each other's
        // folders.
        root_ = fs::temp_directory_path() / ("kestrune-scheme-test-" + std::to_string(::getpid()));
        fs::create_directories(root_ / "data");
        fs::create_directories(root_ / "config");
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (root_ / "system").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (root_ / "system-config").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(root_); }

    // Static, so that the fixtures' static helpers can reach it. It stays empty until SetUp has
    // run, so no path may be built from it during static initialisation.
    static fs::path root_;
};
fs::path XdgFolders::root_;

// Runs during static initialisation, which registers the environment before the tests start.
// GoogleTest takes ownership of the object and deletes it, so it must not be deleted here.
const auto* const kXdgFolders = ::testing::AddGlobalTestEnvironment(new XdgFolders);

class DesktopEntrySchemeRegistrarTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* folder : {"data", "config"}) {
            fs::remove_all(XdgFolders::root_ / folder);
            fs::create_directories(XdgFolders::root_ / folder);
        }
        program_ = make_program(programs_.path() / "bin" / "kestrune");
        // Static, so the count goes on across the fixture objects, of which there is a new one for
        // each test: the ids end in test1, test2 and so on, and none is used twice in a process.
        static int tests = 0;
        application_id_ = "localhost.kestrune.test" + std::to_string(++tests);
        entry_id_ = application_id_ + ".desktop";
    }

    // Makes a small script with the owner's execute permission, so that it counts as a program
    // that can be started. The stream is closed at the end of its statement, before the
    // permissions are set.
    static fs::path make_program(const fs::path& path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "#!/bin/sh\n";
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }

    static fs::path data() { return XdgFolders::root_ / "data"; }
    fs::path entry_file() const { return data() / "applications" / entry_id_; }
    fs::path link_file() const { return data() / "kestrune" / application_id_; }
    static fs::path mime_apps() { return XdgFolders::root_ / "config" / "mimeapps.list"; }

    // A file that is missing or cannot be opened reads as empty text.
    static std::string read(const fs::path& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The default handler of kestrune links that mimeapps.list names; empty when none.
    static std::string default_handler() {
        std::ifstream in(mime_apps());
        bool defaults = false;
        // Only lines under [Default Applications] count; any other section heading switches the
        // search off again. From "x-scheme-handler/kestrune=a.desktop;b.desktop" the result is
        // "a.desktop". Without a ';' the find gives npos, and substr then returns the whole value.
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with("[")) {
                defaults = line == "[Default Applications]";
            } else if (defaults && line.starts_with(kHandlerType + "=")) {
                std::string ids = line.substr(kHandlerType.size() + 1);
                return ids.substr(0, ids.find(';'));
            }
        }
        return "";
    }

    // Returns 0 when the file's status cannot be read.
    static ino_t inode_of(const fs::path& file) {
        struct stat status {};
        return ::stat(file.c_str(), &status) == 0 ? status.st_ino : 0;
    }

    // Uses a new registrar for each call, as a new start of the program would, so whatever a
    // second call recognises must come from the files.
    std::expected<void, std::string> register_for(const fs::path& program) {
        DesktopEntrySchemeRegistrar registrar(application_id_, "KESTRUNE", program);
        return registrar.register_scheme("kestrune");
    }

    fakes::TempDir programs_;
    fs::path program_;
    std::string application_id_;
    std::string entry_id_;
};

TEST_F(DesktopEntrySchemeRegistrarTest, WritesTheEntryAndMakesItTheDefaultHandler) {
    const auto registered = register_for(program_);
    ASSERT_TRUE(registered.has_value()) << registered.error();
    const std::string text = read(entry_file());
    EXPECT_NE(text.find("Exec=" + program_.string() + " %u\n"), std::string::npos) << text;
    EXPECT_NE(text.find("MimeType=x-scheme-handler/kestrune;\n"), std::string::npos) << text;
    EXPECT_EQ(default_handler(), entry_id_);
    // Asks for the status of the link itself. A plain exists would follow it and miss a link whose
    // target is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link_file())));
}

TEST_F(DesktopEntrySchemeRegistrarTest, RegisteringAgainChangesNothing) {
    ASSERT_TRUE(register_for(program_).has_value());
    const ino_t first = inode_of(entry_file());
    ASSERT_TRUE(register_for(program_).has_value());
    // The entry is replaced by renaming a new file over it, so an unchanged inode means it was not written.
    EXPECT_EQ(inode_of(entry_file()), first);
    EXPECT_EQ(default_handler(), entry_id_);
}

TEST_F(DesktopEntrySchemeRegistrarTest, AMovedProgramRewritesTheEntry) {
    ASSERT_TRUE(register_for(program_).has_value());
    // The first program stays where it was, so the entry has to change because a different path
    // registers, not because the old one disappeared.
    const fs::path moved = make_program(programs_.path() / "moved" / "kestrune");
    ASSERT_TRUE(register_for(moved).has_value());
    EXPECT_NE(read(entry_file()).find("Exec=" + moved.string() + " %u\n"), std::string::npos);
    EXPECT_EQ(default_handler(), entry_id_);
}

TEST_F(DesktopEntrySchemeRegistrarTest, AnotherDefaultHandlerIsReplaced) {
    fs::create_directories(data() / "applications");
    std::ofstream(data() / "applications" / "other.desktop")
        << "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %u\nMimeType=" << kHandlerType
        << ";\n";
    std::ofstream(mime_apps()) << "[Default Applications]\n" << kHandlerType << "=other.desktop\n";
    // Makes sure the prepared file really names the other handler, so the final check shows a
    // replacement and not just a first registration.
    ASSERT_EQ(default_handler(), "other.desktop");
    ASSERT_TRUE(register_for(program_).has_value());
    EXPECT_EQ(default_handler(), entry_id_);
}

TEST_F(DesktopEntrySchemeRegistrarTest, AProgramPathWithUnsafeCharactersIsReachedThroughALink) {
    // The '%' cannot be written in an Exec line, so the entry names a link under the data folder,
    // whose own path is plain, and the link leads to the program.
    const fs::path program = make_program(programs_.path() / "my programs" / "kestrune%1");
    ASSERT_TRUE(register_for(program).has_value());
    ASSERT_TRUE(fs::is_symlink(link_file()));
    EXPECT_EQ(fs::read_symlink(link_file()), program);
    EXPECT_NE(read(entry_file()).find("Exec=" + link_file().string() + " %u\n"), std::string::npos);
    EXPECT_EQ(default_handler(), entry_id_);

    // Moved: the link follows.
    const fs::path moved = make_program(programs_.path() / "other programs" / "kestrune");
    // This path has a space but no '%'. The link is used for it too, although exec_program_text
    // could have quoted it, and the existing link is pointed at the new place.
    ASSERT_TRUE(register_for(moved).has_value());
    EXPECT_EQ(fs::read_symlink(link_file()), moved);
}

TEST_F(DesktopEntrySchemeRegistrarTest, AFileWhereTheLinkBelongsIsLeftAloneAndRegistrationFails) {
    fs::create_directories(link_file().parent_path());
    std::ofstream(link_file()) << "the user's own file";
    // The space in the folder name makes the link necessary, and its place is already taken by an
    // ordinary file. Registration must stop before the entry is written, or the entry would start
    // the user's file.
    const auto registered = register_for(make_program(programs_.path() / "a b" / "kestrune"));
    ASSERT_FALSE(registered.has_value());
    EXPECT_EQ(read(link_file()), "the user's own file");
    EXPECT_FALSE(fs::exists(entry_file()));
}

// ---- an installed entry ----

class InstalledEntryTest : public DesktopEntrySchemeRegistrarTest {
  protected:
    // The base class comes first, since it sets the application id and entry id from which
    // installed_file is built.
    void SetUp() override {
        DesktopEntrySchemeRegistrarTest::SetUp();
        fs::remove_all(system());
        fs::create_directories(system() / "applications");
    }
    // Takes the system folder away again, so tests of the base fixture that run later find no
    // installed entries.
    void TearDown() override { fs::remove_all(system()); }

    static fs::path system() { return XdgFolders::root_ / "system"; }
    fs::path installed_file() const { return system() / "applications" / entry_id_; }

    // Adds " %u" to exec itself, so callers pass the program alone; mime_types must bring its own
    // closing ';'. An earlier entry of the same id is overwritten.
    void install_entry(const std::string& exec, const std::string& mime_types) const {
        std::ofstream(installed_file()) << "[Desktop Entry]\nType=Application\nName=KESTRUNE\nExec=" << exec
                                        << " %u\nMimeType=" << mime_types << "\n";
    }
};

TEST_F(InstalledEntryTest, AnEntryThatStartsThisProgramMeansNoEntryOfOurOwn) {
    install_entry(program_.string(), kHandlerType + ";");
    ASSERT_TRUE(register_for(program_).has_value());
    EXPECT_FALSE(fs::exists(entry_file()));
    EXPECT_FALSE(fs::exists(fs::symlink_status(link_file())));
    // The user's mimeapps.list is still written. The installed entry has the same id as one of our
    // own would have, so the name leads to it.
    EXPECT_EQ(default_handler(), entry_id_);
}

TEST_F(InstalledEntryTest, AnEntryNamingTheProgramByNameIsFoundOnThePath) {
    install_entry("kestrune", kHandlerType + ";");
    const char* path = std::getenv("PATH");
    // Copied into a string, because the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    const std::string saved = path != nullptr ? path : "";
    ::setenv("PATH", (program_.parent_path().string() + ":" + saved).c_str(), 1);
    // The result is kept and checked only after PATH is restored. A failing ASSERT leaves the test
    // at once and would otherwise leave the changed PATH to the tests that follow.
    const auto registered = register_for(program_);
    ::setenv("PATH", saved.c_str(), 1);
    ASSERT_TRUE(registered.has_value()) << registered.error();
    EXPECT_FALSE(fs::exists(entry_file()));
}

TEST_F(InstalledEntryTest, StartingFromTheInstalledPlaceRemovesTheEntryAnEarlierPlaceWrote) {
    // A copy elsewhere ran first and wrote its own entry, which hides the installed one of the same name.
    const fs::path copy = make_program(programs_.path() / "copy" / "kestrune");
    // Registered before the system entry exists, so the copy has to write an entry in the user's
    // folder. That is the entry the installed program must later remove.
    ASSERT_TRUE(register_for(copy).has_value());
    ASSERT_TRUE(fs::exists(entry_file()));
    install_entry(program_.string(), kHandlerType + ";");
    ASSERT_TRUE(register_for(program_).has_value());
    EXPECT_FALSE(fs::exists(entry_file()));
    EXPECT_EQ(default_handler(), entry_id_);

    // Started from the copy again: its own entry comes back, naming the copy.
    ASSERT_TRUE(register_for(copy).has_value());
    EXPECT_NE(read(entry_file()).find("Exec=" + copy.string() + " %u\n"), std::string::npos);
}

TEST_F(InstalledEntryTest, TheUsersOwnEntryOfTheSameNameStays) {
    fs::create_directories(entry_file().parent_path());
    // Has the same file name as an entry of ours, but not the X-KESTRUNE-Written-At-Start line
    // that desktop_entry_text writes. It must stay byte for byte, even though an installed entry
    // would make one of our own needless.
    const std::string own = "[Desktop Entry]\nType=Application\nName=Mine\nExec=/bin/true %u\n";
    std::ofstream(entry_file()) << own;
    install_entry(program_.string(), kHandlerType + ";");
    ASSERT_TRUE(register_for(program_).has_value());
    EXPECT_EQ(read(entry_file()), own);
}

TEST_F(InstalledEntryTest, AnInstalledEntryThatDoesNotQualifyLeavesRegistrationAsBefore) {
    struct Case {
        const char* name;
        std::string exec;
        std::string mime_types;
    };
    // A real, startable program, so its entry is passed over only because it is not the one
    // registering. The next case names a program that was never made, and the last names the right
    // program but handles another scheme.
    const fs::path other = make_program(programs_.path() / "other" / "kestrune");
    for (const Case& installed : {
             Case{"another program", other.string(), kHandlerType + ";"},
             Case{"a missing program", (programs_.path() / "gone" / "kestrune").string(), kHandlerType + ";"},
             Case{"not the scheme's handler", program_.string(), "x-scheme-handler/other;"},
         }) {
        SCOPED_TRACE(installed.name);
        // Removes the entry the previous case wrote, so each case must write it anew and cannot
        // pass on a leftover.
        fs::remove_all(data() / "applications");
        install_entry(installed.exec, installed.mime_types);
        ASSERT_TRUE(register_for(program_).has_value());
        EXPECT_NE(read(entry_file()).find("Exec=" + program_.string() + " %u\n"), std::string::npos);
        EXPECT_EQ(default_handler(), entry_id_);
    }
}

TEST_F(DesktopEntrySchemeRegistrarTest, AnInvalidSchemeWritesNothing) {
    DesktopEntrySchemeRegistrar registrar(application_id_, "KESTRUNE", program_);
    // Breaks the name rule twice, with a capital letter and a ';', which would otherwise add a
    // second value to the MimeType list.
    ASSERT_FALSE(registrar.register_scheme("Kestrune;evil").has_value());
    EXPECT_FALSE(fs::exists(entry_file()));
}

TEST_F(DesktopEntrySchemeRegistrarTest, AnUnknownProgramPathWritesNothing) {
    DesktopEntrySchemeRegistrar registrar(application_id_, "KESTRUNE", fs::path());
    // An empty path gives no program to name, and it must not lead to a link either.
    ASSERT_FALSE(registrar.register_scheme("kestrune").has_value());
    EXPECT_FALSE(fs::exists(entry_file()));
    EXPECT_FALSE(fs::exists(fs::symlink_status(link_file())));
}

TEST_F(DesktopEntrySchemeRegistrarTest, ARelativeDataFolderIsRefused) {
    // The last argument sets the data folder directly. The space in the program's path calls for a
    // link below that folder, so the refusal has to come before any folder is made.
    DesktopEntrySchemeRegistrar registrar(
        application_id_, "KESTRUNE", make_program(programs_.path() / "a b" / "kestrune"), "relative/data");
    ASSERT_FALSE(registrar.register_scheme("kestrune").has_value());
    // Looked up from the working directory, which is where a relative data folder would have been
    // created.
    EXPECT_FALSE(fs::exists("relative"));
}

}  // namespace
}  // namespace kestrune::gtk
