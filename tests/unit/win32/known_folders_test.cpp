// The Documents and roaming application-data folders come from the shell, as absolute existing folders.

#include <gtest/gtest.h>

#include "backends/win32/known_folders.hpp"

namespace kestrune::win32 {
namespace {

TEST(KnownFolders, DocumentsAndRoamingAppDataAreAbsoluteExistingFolders) {
    const ShellKnownFolders folders;
    const auto documents = folders.documents();
    const auto roaming = folders.roaming_app_data();
    ASSERT_TRUE(documents.has_value());
    ASSERT_TRUE(roaming.has_value());
    EXPECT_TRUE(documents->is_absolute()) << documents->string();
    EXPECT_TRUE(roaming->is_absolute()) << roaming->string();
    EXPECT_TRUE(std::filesystem::is_directory(*documents)) << documents->string();
    EXPECT_TRUE(std::filesystem::is_directory(*roaming)) << roaming->string();
    EXPECT_NE(*documents, *roaming);
}

}  // namespace
}  // namespace kestrune::win32
