/*
 * Gives each test its own paths and store, with helpers that go around the store to the settings
 * file itself. A test can thus plant a file with write_settings, or check with settings_on_disk
 * what was really written. The constructor creates only Documents.
 */
#pragma once
// A fresh user for each test: a Documents folder and a roaming application-data folder inside a temporary
// folder, and a settings store over them.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "fakes/fake_platform.hpp"
#include "library/settings_store.hpp"
#include "library_test_support.hpp"

namespace kestrune::library::testing {

class LibraryTest : public ::testing::Test {
  protected:
    static constexpr std::string_view kApplicationId = "com.example.kestrune";
    static constexpr std::string_view kVersion = "1.2.3";

    LibraryTest() { std::filesystem::create_directories(documents); }

    std::filesystem::path settings_path() const { return roaming / kApplicationId / "settings.json"; }
    std::filesystem::path default_folder() const { return documents / "KESTRUNE"; }

    void write_settings(std::string_view text) const {
        // An ofstream does not create missing parent folders, so write_file would throw without
        // this step.
        std::filesystem::create_directories(settings_path().parent_path());
        write_file(settings_path(), text);
    }
    std::string settings_on_disk() const { return read_file(settings_path()); }
    bool settings_exist() const { return std::filesystem::exists(settings_path()); }

    // The order of these members matters: each later one is built from those above it, and temp,
    // declared first, is destroyed last.
    fakes::TempDir temp;
    std::filesystem::path documents = temp.path() / "Documents";
    std::filesystem::path roaming = temp.path() / "roaming";
    fakes::FakeKnownFolders folders{documents, roaming};
    SettingsStore store{folders, std::string(kApplicationId), std::string(kVersion)};
};

}  // namespace kestrune::library::testing
