// The GTK backend's GLib tests run in a throwaway home, never the user's own.

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "fakes/fake_platform.hpp"
#include "glib_test_home.hpp"

namespace kestrune::gtk::testing {

std::filesystem::path test_home;

}  // namespace kestrune::gtk::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const kestrune::fakes::TempDir root;
    auto& home = kestrune::gtk::testing::test_home;
    home = root.path() / "home";
    std::filesystem::create_directories(home / ".config");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    return RUN_ALL_TESTS();
}
