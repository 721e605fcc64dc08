/*
 * These tests check the command table against `find_command`: every listed name must lead back to
 * its own entry, and near misses of a name must lead to nothing. They also fix which thread each
 * command runs on and the denial text of three commands.
 */
#include "bridge/command_table.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kestrune::bridge {
namespace {

TEST(CommandTable, FindsEachOfTheElevenCommands) {
    std::set<std::string_view> names;
    for (const auto& command : kCommands) {
        const CommandSpec* found = find_command(command.name);
        ASSERT_NE(found, nullptr) << command.name;
        EXPECT_EQ(found, &command);
        names.insert(command.name);
    }
    // A name listed twice would shrink the set below eleven, and an added command must change this
    // number.
    EXPECT_EQ(names.size(), 11u);
}

TEST(CommandTable, ThreadsAndDenials) {
    for (const auto& command : kCommands) {
        const bool task = command.name == "start_sample_drag" || command.name == "choose_download_folder";
        // Every command that touches a file runs its file work on the library worker, never on the window's
        // thread.
        const bool touches_no_file = command.name == "take_auth_code" || command.name == "open_external";
        const bool library = !task && !touches_no_file;
        EXPECT_EQ(command.runs, task      ? Runs::task
                                : library ? Runs::library
                                          : Runs::main_thread)
            << command.name;
    }
    EXPECT_EQ(find_command("save_sample")->denial, "Saving is only available on Kestrune pages");
    EXPECT_EQ(find_command("prepare_drag")->denial, "Dragging is only available on Kestrune pages");
    EXPECT_EQ(find_command("open_external")->denial, "Not allowed");
}

class UnknownNameTest : public ::testing::TestWithParam<std::string> {};

TEST_P(UnknownNameTest, IsNotACommand) {
    EXPECT_EQ(find_command(GetParam()), nullptr);
}

// The length 12 keeps the NUL after the eleven letters of `save_sample`, so the lookup is tried
// with a name that a C string comparison would accept.
INSTANTIATE_TEST_SUITE_P(Names, UnknownNameTest,
                         ::testing::Values("Save_Sample", "SAVE_SAMPLE", "save_sample ", " save_sample",
                                           "save-sample", "save_samples", "save_sampl", "",
                                           std::string("save_sample\0", 12), "saveSample"));

}  // namespace
}  // namespace kestrune::bridge
