// The answer to a CORS preflight of a command call: the allow headers for a caller the first gate would
// admit, nothing of CORS for anyone else.

#include "bridge/transport/preflight.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/main_capability.hpp"
#include "fakes/test_identity.hpp"

namespace kestrune::transport {
namespace {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Equal to the scheme and host of the page address in head(), so an unchanged request comes from
// the page's own origin.
constexpr std::string_view kOrigin = "https://farrowdeck.com";
// Sorted and without spaces. The two literals join into one string, so the last name is
// x-sample-id.
constexpr std::string_view kEveryCallHeader =
    "content-type,x-file-name,x-kestrune-call,x-kestrune-length,x-kestrune-offset,x-kestrune-total,x-sample-"
    "id";

class Preflight : public ::testing::Test {
  protected:
    // A request the gate admits as it stands. Tests copy it and change what they are about, so a
    // refusal can be put down to that change. The page address carries a path and a query, while
    // the origin has neither.
    static RequestHead head(std::string_view path = "/save_sample") {
        return RequestHead{
            .method = "OPTIONS",
            .path = path,
            .origin = kOrigin,
            .window_label = "main",
            .page_address = "https://farrowdeck.com/kestrune?tab=2",
        };
    }

    // A nullopt leaves the header out, whereas an empty string adds it with an empty value. The
    // two are different requests, and the tests use both.
    static base::Headers asking(std::optional<std::string> method, std::optional<std::string> headers) {
        base::Headers asked;
        asked.add("Origin", std::string(kOrigin));
        if (method) {
            asked.add("Access-Control-Request-Method", std::move(*method));
        }
        if (headers) {
            asked.add("Access-Control-Request-Headers", std::move(*headers));
        }
        return asked;
    }

    // HeaderList is a vector, so comparing with it checks order, spelling and the absence of extra
    // headers together. Adding or moving a header in the answer means changing this list too.
    static HeaderList allowing(std::optional<std::string> allow_headers) {
        HeaderList expected{{"Access-Control-Allow-Origin", std::string(kOrigin)},
                            {"Access-Control-Allow-Methods", "POST"}};
        // When no requested header is allowed, the allow line is missing altogether rather than
        // sent with an empty value.
        if (allow_headers) {
            expected.emplace_back("Access-Control-Allow-Headers", std::move(*allow_headers));
        }
        // The value is in seconds, so a browser may reuse the answer for up to two hours.
        expected.emplace_back("Access-Control-Max-Age", "7200");
        // The answer depends on who asks, so a cache must not hand one origin's answer to another.
        expected.emplace_back("Vary", "Origin");
        return expected;
    }

    const transport::Capability capability = app::main_capability(fakes::test_identity());
};

// Two things are needed together: the method OPTIONS and an Access-Control-Request-Method header.
// Naming request headers alone is not enough, and neither is asking for a method on a POST.
TEST_F(Preflight, OnlyAnOptionsRequestAskingForAMethodIsOne) {
    EXPECT_TRUE(is_preflight(head(), asking("POST", std::nullopt)));
    EXPECT_FALSE(is_preflight(head(), asking(std::nullopt, "content-type")));
    auto post = head();
    post.method = "POST";
    EXPECT_FALSE(is_preflight(post, asking("POST", "content-type")));
    auto lower = head();
    lower.method = "options";  // methods are case-sensitive; the engine sends OPTIONS
    EXPECT_FALSE(is_preflight(lower, asking("POST", std::nullopt)));
}

TEST_F(Preflight, AnAdmittedCallerMayPostWithTheCallsHeaders) {
    const struct {
        std::string asked;
        std::optional<std::string> allowed;
    } cases[] = {
        // As engines ask: lower case, sorted, no spaces; answered in the order asked.
        {std::string(kEveryCallHeader),
         "content-type, x-file-name, x-kestrune-call, x-kestrune-length, x-kestrune-offset, "
         "x-kestrune-total, "
         "x-sample-id"},
        {"Content-Type, X-Kestrune-Call,x-kestrune-offset , x-kestrune-length,x-kestrune-total",
         "content-type, x-kestrune-call, x-kestrune-offset, x-kestrune-length, x-kestrune-total"},
        // The page's other headers are not offered; a header asked twice is allowed once.
        {"x-evil, content-type, authorization, x-sample-id, content-type", "content-type, x-sample-id"},
        {"x-evil", std::nullopt},
        {"", std::nullopt},
    };
    // The second row shows the normalising: names are lowered, blanks around commas dropped, and
    // the list rejoined with a comma and one space. In the third, x-evil and authorization fall
    // out and the repeated content-type is skipped, leaving two names. An unwanted header does not
    // make the preflight fail; it is just not listed.
    for (const auto& c : cases) {
        const Answer answer = preflight_answer(capability, head(), asking("POST", c.asked));
        EXPECT_EQ(answer.status, kStatusNoContent) << c.asked;
        EXPECT_TRUE(answer.body.empty()) << c.asked;
        EXPECT_EQ(answer.headers, allowing(c.allowed)) << c.asked;
    }
    // Asking for no header at all.
    EXPECT_EQ(preflight_answer(capability, head(), asking("POST", std::nullopt)).headers,
              allowing(std::nullopt));
}

TEST_F(Preflight, AnyPathOfAnAdmittedCallerSoTheCallsOwnAnswerIsReadable) {
    // The call itself then gets "Unknown command", which the page can read only after this.
    const Answer answer =
        preflight_answer(capability, head("/delete_everything"), asking("POST", "content-type"));
    // An unknown command is no reason to refuse here, and the path leaves no trace in the headers.
    EXPECT_EQ(answer.status, kStatusNoContent);
    EXPECT_EQ(answer.headers, allowing("content-type"));
}

TEST_F(Preflight, AnyOtherCallerGetsNoCorsHeaderAtAll) {
    // Each call starts from a fresh head() and returns its own copy, so no row inherits the change
    // of another.
    const auto changed = [](auto change) {
        auto request = head();
        change(request);
        return request;
    };
    // Origin, window label and page address are each varied, both as a wrong value and as a
    // missing one. The text "null" is what browsers send for an opaque origin; it is refused just
    // like an absent header.
    const RequestHead refused[] = {
        changed([](RequestHead& h) { h.origin = "https://example.com"; }),  // a frame of another site
        changed([](RequestHead& h) { h.origin = "https://www.farrowdeck.com"; }),
        changed([](RequestHead& h) { h.origin = std::nullopt; }),
        changed([](RequestHead& h) { h.origin = "null"; }),
        changed([](RequestHead& h) { h.window_label = "other"; }),
        changed([](RequestHead& h) { h.window_label = std::nullopt; }),
        changed([](RequestHead& h) { h.page_address = "https://example.com/kestrune"; }),
        changed([](RequestHead& h) {
            // Page and origin change together so that they still agree with each other. The
            // refusal then comes from the http scheme and not from a mismatch.
            h.page_address = "http://farrowdeck.com/kestrune";
            h.origin = "http://farrowdeck.com";
        }),
        changed([](RequestHead& h) { h.page_address = std::nullopt; }),
    };
    for (const RequestHead& request : refused) {
        const Answer answer = preflight_answer(capability, request, asking("POST", "content-type"));
        EXPECT_EQ(answer.status, kStatusForbidden) << request.origin.value_or("(no origin)");
        // With no allow header in the answer, the browser will not send the real call.
        EXPECT_TRUE(answer.headers.empty()) << request.origin.value_or("(no origin)");
    }
}

TEST_F(Preflight, AMethodOtherThanPostIsNotOffered) {
    // The caller is admitted here, so the status is 405 rather than 403. Lower-case "post" is
    // refused because method names are case-sensitive, and an empty name counts as a method that
    // is not POST.
    for (const auto* method : {"GET", "PUT", "DELETE", "post", ""}) {
        const Answer answer = preflight_answer(capability, head(), asking(method, "content-type"));
        EXPECT_EQ(answer.status, kStatusMethodNotAllowed) << method;
        EXPECT_TRUE(answer.headers.empty()) << method;
    }
}

}  // namespace
}  // namespace kestrune::transport
