/*
 * Checks how a command's outcome turns into the text sent back to the page. reply_text serialises
 * a JSON value, and to_reply applies it to a successful outcome but hands an error on with its
 * message as it was.
 */
#include "bridge/reply_text.hpp"

#include <gtest/gtest.h>

namespace kestrune::bridge {
namespace {

using nlohmann::json;

TEST(ReplyText, Literals) {
    EXPECT_EQ(reply_text(nullptr), "null");
    EXPECT_EQ(reply_text(true), "true");
    EXPECT_EQ(reply_text(false), "false");
}

TEST(ReplyText, StringsAreJsonStrings) {
    EXPECT_EQ(reply_text("dropped"), R"("dropped")");
    // The input holds single backslashes and bare quotes; each gains one backslash in the reply.
    EXPECT_EQ(reply_text("C:\\Samples\\\"kick\".wav"), R"("C:\\Samples\\\"kick\".wav")");
    EXPECT_EQ(reply_text("line\nbreak\x01"), R"("line\nbreak\u0001")");
}

TEST(ReplyText, NonAsciiStaysUtf8) {
    EXPECT_EQ(reply_text("/home/j\xc3\xb6rg/\xe2\x80\xa6"), "\"/home/j\xc3\xb6rg/\xe2\x80\xa6\"");
}

TEST(ReplyText, InvalidUtf8IsReplaced) {
    // The literal is split because a hex escape takes every hex digit after it, and b is one. The
    // stray byte becomes U+FFFD, three bytes in UTF-8, instead of making serialisation throw.
    EXPECT_EQ(reply_text("a\xff"
                         "b"),
              "\"a\xef\xbf\xbd"
              "b\"");
}

TEST(ReplyText, ObjectsAreCompactInAscendingKeyOrder) {
    const json view = {
        {"version", "0.1.0"}, {"defaultFolder", "/d"}, {"isDefault", true}, {"duplicateMode", "keep_both"}};
    // The key version is given first and comes out last.
    EXPECT_EQ(reply_text(view),
              R"({"defaultFolder":"/d","duplicateMode":"keep_both","isDefault":true,"version":"0.1.0"})");
}

TEST(ToReply, ErrorsStayCommandErrors) {
    const base::Reply reply = to_reply(CommandOutcome(base::fail("DOWNLOAD_FOLDER_UNAVAILABLE")));
    ASSERT_FALSE(reply.has_value());
    // No JSON quotes are added at this stage.
    EXPECT_EQ(reply.error().message, "DOWNLOAD_FOLDER_UNAVAILABLE");
}

TEST(ToReply, ValuesBecomeText) {
    EXPECT_EQ(to_reply(CommandOutcome(json("inside"))), base::Reply(R"("inside")"));
}

}  // namespace
}  // namespace kestrune::bridge
