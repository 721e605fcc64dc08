// The command transport's wire format and first gate, without a display.

#include <gtest/gtest.h>

#include <ostream>

#include "app/identity.hpp"
#include "app/main_capability.hpp"
#include "bridge/transport/request_gate.hpp"
#include "bridge/transport/wire_format.hpp"
#include "fakes/test_identity.hpp"

namespace kestrune::transport {
namespace {

// The gate tests build their capability from this identity, which decides the pages they may use.
const app::Identity kIdentity = fakes::test_identity();

// Only adds the quotes and escapes nothing, so it suits messages without quotes or backslashes.
// The test of an escaped message spells out its body instead.
Answer error_answer(unsigned status, std::string_view message) {
    return Answer{status, "\"" + std::string(message) + "\""};
}

// ---- Body kinds ----

TEST(BodyKind, JsonArgumentsAndRawBodiesByTheirMediaType) {
    EXPECT_EQ(body_kind("application/json"), BodyKind::json_arguments);
    // Case is ignored, parameters after the semicolon are dropped and blanks around the type are
    // trimmed before comparing.
    EXPECT_EQ(body_kind("Application/JSON; charset=UTF-8"), BodyKind::json_arguments);
    EXPECT_EQ(body_kind("application/octet-stream"), BodyKind::raw_body);
    EXPECT_EQ(body_kind(" application/octet-stream ;x=1"), BodyKind::raw_body);
}

TEST(BodyKind, AnythingElseIsRefusedWithoutReadingTheBody) {
    // The type application/jsonx shows that the whole type must match, not just its beginning.
    for (const auto* type : {"text/plain", "multipart/form-data; boundary=x", "application/jsonx", ""}) {
        const auto kind = body_kind(type);
        ASSERT_FALSE(kind.has_value()) << type;
        EXPECT_EQ(kind.error().status, kStatusUnsupportedBody);
    }
    // A request without a content type is refused too; no kind is assumed by default.
    EXPECT_FALSE(body_kind(std::nullopt).has_value());
}

// ---- Part headers ----

base::Headers part_headers(std::string call, std::string offset, std::string length, std::string total) {
    // One name is in mixed case to show that lookup ignores it. The last header belongs to the
    // page, not to the transport, and matters to the page_headers test.
    return base::Headers({{"X-Kestrune-Call", std::move(call)},
                          {"x-kestrune-offset", std::move(offset)},
                          {"x-kestrune-length", std::move(length)},
                          {"x-kestrune-total", std::move(total)},
                          {"x-file-name", "kick.wav"}});
}

TEST(PartHead, ReadsTheCallItsPlaceAndTheTotal) {
    // The part ends exactly at the total, 16777216 + 100 = 16777316, which is still allowed.
    EXPECT_EQ(part_head(part_headers("a1-B_9", "16777216", "100", "16777316")),
              (PartHead{"a1-B_9", 16777216, 100, 16777316}));
    // An empty body is a valid part at this level; its size is not judged here.
    EXPECT_EQ(part_head(part_headers("c", "0", "0", "0")), (PartHead{"c", 0, 0, 0}));
    // A total over the 1 GiB limit is read as it is: the call is then dispatched marked oversized.
    EXPECT_EQ(part_head(part_headers("c", "0", "16777216", "18446744073709551615")),
              (PartHead{"c", 0, 16777216, 18446744073709551615ULL}));
}

// The numbers are kept as text so that signs, blanks and values too big for 64 bits can be written
// down.
struct MalformedPart {
    std::string call, offset, length, total;
};

// GoogleTest finds this by argument-dependent lookup and prints a failing case in readable form,
// so it must stay in the namespace of MalformedPart.
void PrintTo(const MalformedPart& part, std::ostream* out) {
    *out << "call '" << part.call << "' offset '" << part.offset << "' length '" << part.length << "' total '"
         << part.total << "'";
}

class PartHeadRefusal : public ::testing::TestWithParam<MalformedPart> {};

TEST_P(PartHeadRefusal, IsABadRequest) {
    const auto& p = GetParam();
    const auto head = part_head(part_headers(p.call, p.offset, p.length, p.total));
    ASSERT_FALSE(head.has_value());
    EXPECT_EQ(head.error().status, kStatusBadRequest);
}

// The number rows allow nothing but decimal digits. 18446744073709551616 is 2 to the power of 64,
// one more than the largest total read above. The last two rows are well formed one by one but do
// not fit together: 0 + 2 is more than 1, and 5 + 6 = 11 is more than 10.
INSTANTIATE_TEST_SUITE_P(WireFormat, PartHeadRefusal,
                         ::testing::Values(MalformedPart{"", "0", "1", "1"},                    // no call id
                                           MalformedPart{"a b", "0", "1", "1"},                 // not an id
                                           MalformedPart{std::string(65, 'a'), "0", "1", "1"},  // id too long
                                           MalformedPart{"c", "-1", "1", "1"},                  // sign
                                           MalformedPart{"c", "+0", "1", "1"},                  // sign
                                           MalformedPart{"c", "0x10", "1", "100"},              // not decimal
                                           MalformedPart{"c", " 0", "1", "1"},                  // space
                                           MalformedPart{"c", "0", "", "1"},                    // empty
                                           MalformedPart{"c", "0", "1",
                                                         "18446744073709551616"},  // over 64 bits
                                           MalformedPart{"c", "0", "2", "1"},      // longer than the total
                                           MalformedPart{"c", "5", "6", "10"}));   // ends past the total

TEST(PartHead, MissingHeadersAreABadRequest) {
    // The length is left out. It is not worked out from the total and the offset.
    base::Headers headers({{"x-kestrune-call", "c"}, {"x-kestrune-offset", "0"}, {"x-kestrune-total", "1"}});
    EXPECT_FALSE(part_head(headers).has_value());
}

TEST(PageHeaders, LeaveOutOnlyTheTransportsOwnHeaders) {
    const base::Headers kept = page_headers(part_headers("c", "0", "1", "1"));
    // Of the five headers put in, the four that part_head reads are removed and the page's own one
    // stays.
    ASSERT_EQ(kept.entries().size(), 1u);
    EXPECT_EQ(kept.get("x-file-name"), "kick.wav");
    EXPECT_FALSE(kept.get("x-kestrune-call").has_value());
}

// ---- Answers ----

TEST(Answers, ReplyIsJsonTextAndAnErrorIsAJsonString) {
    // A reply is already JSON text, so it goes out unchanged and is not quoted again.
    EXPECT_EQ(answer_of(base::Reply("{\"a\":1}")), (Answer{200, "{\"a\":1}"}));
    EXPECT_EQ(answer_of(base::Reply("null")), (Answer{200, "null"}));
    EXPECT_EQ(answer_of(base::fail("File is empty or too large")),
              error_answer(400, "File is empty or too large"));
    // An error message is plain text, so it is quoted and escaped here, and the page can parse
    // either kind of answer as JSON.
    EXPECT_EQ(answer_of(base::fail("say \"hi\"")), (Answer{400, R"("say \"hi\"")"}));
    // Status 202 with no body marks a part that was taken in, as distinct from the 200 that
    // carries a reply.
    EXPECT_EQ(part_received(), (Answer{202, ""}));
}

// ---- The first gate ----

class FirstGate : public ::testing::Test {
  protected:
    // A request the gate admits as it stands; each test below alters a copy.
    RequestHead head(std::string_view path = "/get_settings") const {
        return RequestHead{
            .method = "POST",
            .path = path,
            .origin = "https://farrowdeck.com",
            .window_label = "main",
            .page_address = "https://farrowdeck.com/kestrune?x=1",
        };
    }

    const transport::Capability capability = app::main_capability(kIdentity);
};

TEST_F(FirstGate, AdmitsAPostFromTheMainWindowsPermittedPage) {
    // The admitted command is the path without its leading slash.
    EXPECT_EQ(admit_request(capability, head()), (AdmittedCall{"get_settings"}));
    auto www = head("/save_sample");
    // Page and origin move to the www host together, since the gate wants the origin to be that of
    // the page.
    www.page_address = "https://www.farrowdeck.com/";
    www.origin = "https://www.farrowdeck.com";
    EXPECT_EQ(admit_request(capability, www), (AdmittedCall{"save_sample"}));
}

TEST_F(FirstGate, OnlyPostIsAccepted) {
    // OPTIONS is refused here as well: this gate admits calls, and a preflight has its own answer.
    // Lower-case "post" fails because the method is compared exactly.
    for (const auto* method : {"GET", "OPTIONS", "post", "PUT"}) {
        auto request = head();
        request.method = method;
        EXPECT_EQ(admit_request(capability, request).error().status, kStatusMethodNotAllowed) << method;
    }
    // A missing method is treated as a wrong one.
    auto no_method = head();
    no_method.method = std::nullopt;
    EXPECT_EQ(admit_request(capability, no_method).error().status, kStatusMethodNotAllowed);
}

TEST_F(FirstGate, UnknownCommandsAreNotFound) {
    // The match is exact. A capital letter, a hyphen, a trailing space, a missing slash or a
    // further segment each make another name, and the status is 404 because the caller itself is
    // admitted.
    for (const auto* path : {"/Get_settings", "/get-settings", "/get_settings ", "/", "", "get_settings",
                             "/get_settings/x", "/plugin:dialog|message"}) {
        const auto admitted = admit_request(capability, head(path));
        ASSERT_FALSE(admitted.has_value()) << path;
        EXPECT_EQ(admitted.error().status, kStatusNotFound) << path;
    }
}

TEST_F(FirstGate, RefusesOtherWindowsPagesAndFrames) {
    auto other_window = head();
    other_window.window_label = "settings";
    auto no_window = head();
    no_window.window_label = std::nullopt;
    auto http_page = head();
    // Here and for the other port, address and origin change together. They agree with each other,
    // so it is the page that is refused; in foreign_frame only the origin differs, and the
    // permitted page does not help it.
    http_page.page_address = "http://farrowdeck.com/kestrune";
    http_page.origin = "http://farrowdeck.com";
    auto other_port = head();
    other_port.page_address = "https://farrowdeck.com:8443/kestrune";
    other_port.origin = "https://farrowdeck.com:8443";
    auto no_origin = head();
    no_origin.origin = std::nullopt;
    auto foreign_frame = head();
    foreign_frame.origin = "https://ads.example";
    auto unknown_page = head();
    unknown_page.page_address = std::nullopt;

    // All of these share one status, so the answer does not tell the caller which condition
    // failed.
    for (const auto& request :
         {other_window, no_window, http_page, other_port, no_origin, foreign_frame, unknown_page}) {
        const auto admitted = admit_request(capability, request);
        ASSERT_FALSE(admitted.has_value());
        EXPECT_EQ(admitted.error().status, kStatusForbidden);
    }
}

TEST_F(FirstGate, AdmitsTheLocalContent) {
    auto local = head();
    // The app's own scheme is permitted besides https, and its origin is again the scheme and host
    // without the path.
    local.page_address = "kestrune-app://localhost/index.html";
    local.origin = "kestrune-app://localhost";
    EXPECT_TRUE(admit_request(capability, local).has_value());
}

TEST_F(FirstGate, OnlyThePagesOwnOriginMayReadTheAnswer) {
    // This check takes no capability: it compares the origin with the page address and does not
    // ask whether the page is permitted.
    EXPECT_TRUE(from_page_origin(head()));
    auto local = head();
    local.page_address = "kestrune-app://localhost/index.html";
    local.origin = "kestrune-app://localhost";
    EXPECT_TRUE(from_page_origin(local));
    auto with_port = head();
    // The port is part of an origin, so it has to appear on both sides.
    with_port.page_address = "https://localhost:8443/kestrune";
    with_port.origin = "https://localhost:8443";
    EXPECT_TRUE(from_page_origin(with_port));

    auto frame = head();
    frame.origin = "https://ads.example";
    EXPECT_FALSE(from_page_origin(frame));
    // An absent origin or page address counts as a mismatch, so missing information never gives
    // access to the answer.
    auto no_origin = head();
    no_origin.origin = std::nullopt;
    EXPECT_FALSE(from_page_origin(no_origin));
    auto no_page = head();
    no_page.page_address = std::nullopt;
    EXPECT_FALSE(from_page_origin(no_page));
}

}  // namespace
}  // namespace kestrune::transport
