#pragma once
// The throwaway home of the GTK backend's GLib tests: HOME, with its configuration folder, set before GLib
// first reads either (GLib keeps both for the life of the process).

#include <filesystem>

namespace kestrune::gtk::testing {

extern std::filesystem::path test_home;

}  // namespace kestrune::gtk::testing
