// The URL behaviour the rest of the system relies on, plus inputs that must never crash or hang.

#include <gtest/gtest.h>

#include <string>

#include "international_domains.hpp"
#include "url/url.hpp"

namespace kestrune::url {
namespace {

// Parses one URL per behaviour and checks the components, the normalised href or the refusal that
// follows. The cases cover lowering, dot segments, default ports, relative references, opaque
// paths, international domains and invalid UTF-8. Each asserts that the parse succeeded before it
// reads the result, since Url::parse gives an optional. The last test feeds in very long or
// malformed texts, where coming back at all is most of what is checked.
TEST(Url, SchemeIsLowered) {
    const auto url = Url::parse("HtTpS://example.com/");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->protocol(), "https:");
}

TEST(Url, NonSpecialSchemeKeepsItsOpaqueHostAsWritten) {
    const auto url = Url::parse("kestrune://AUTH?code=x");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "kestrune");
    EXPECT_FALSE(url->special());
    EXPECT_EQ(url->serialized_host(), "AUTH");
    EXPECT_EQ(url->path(), "");
    EXPECT_EQ(url->query(), "code=x");
    EXPECT_EQ(url->href(), "kestrune://AUTH?code=x");
}

TEST(Url, SpecialHostIsLowered) {
    const auto url = Url::parse("https://HOST.example/");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->serialized_host(), "host.example");
    EXPECT_EQ(url->hostname(), "host.example");
}

TEST(Url, DotDotSegmentsAreResolved) {
    // The first ".." removes b, "." adds nothing, and "%2e%2E" counts as ".." in either letter
    // case and removes d, which leaves /a/c/e.
    const auto url = Url::parse("https://example.com/a/b/../c/./d/%2e%2E/e");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->path(), "/a/c/e");
}

TEST(Url, DefaultPortIsDropped) {
    const auto url = Url::parse("https://example.com:443/x");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->port_number(), std::nullopt);
    EXPECT_EQ(url->port(), "");
    EXPECT_EQ(url->href(), "https://example.com/x");

    const auto other = Url::parse("https://example.com:8443/x");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->port_number(), 8443);
    EXPECT_EQ(other->host(), "example.com:8443");
}

TEST(Url, HrefOfUpperCaseUrlIsNormalised) {
    const auto url = Url::parse("HTTPS://EXAMPLE.COM");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->href(), "https://example.com/");
    EXPECT_EQ(url->origin(), "https://example.com");
}

TEST(Url, RelativeReferenceResolvesAgainstBase) {
    const auto base = Url::parse("https://example.com/a/b?q#f");
    ASSERT_TRUE(base);
    // Resolving drops the last segment b, ".." then removes a, and c is added at the root. The
    // base's query and fragment are not carried over.
    const auto url = Url::parse("../c?x", &*base);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->href(), "https://example.com/c?x");
    EXPECT_FALSE(Url::parse("../c"));
}

TEST(Url, OpaquePathIsKept) {
    // No slash follows the scheme, so the rest up to the question mark is one opaque path and
    // there is no host, even with an "@" in it.
    const auto url = Url::parse("mailto:someone@example.com?subject=hi");
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->has_opaque_path());
    EXPECT_EQ(url->serialized_host(), std::nullopt);
    EXPECT_EQ(url->path(), "someone@example.com");
    EXPECT_EQ(url->origin(), "null");
}

TEST(Url, InternationalDomainBecomesPunycode) {
    // The literal is split because a hex escape takes as many digits as follow, and the "c" of
    // "cher" would be read as part of \xBC.
    const auto url = Url::parse(
        "https://B\xC3\xBC"
        "cher.example/");
    if (!converts_international_domains()) {
        EXPECT_FALSE(url) << "without the system's ICU a non-ASCII domain is refused";
        GTEST_SKIP() << "this system offers no ICU for international domain names";
    }
    ASSERT_TRUE(url);
    EXPECT_EQ(url->hostname(), "xn--bcher-kva.example");
}

TEST(Url, InvalidUtf8ReadsAsReplacementCharacter) {
    // The stray byte FF and the cut-off lead byte C3 each become U+FFFD, whose UTF-8 form is EF BF
    // BD. In a host the same replacement makes the parse fail.
    const auto url = Url::parse("https://example.com/\xFF\xC3");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->path(), "/%EF%BF%BD%EF%BF%BD");
    EXPECT_FALSE(Url::parse("https://exa\xFFmple.com/"));
}

TEST(Url, HostileInputsEndWithoutCrashing) {
    // The text that starts with a NUL is given its length of 5, since it would otherwise end up
    // empty.
    const std::string inputs[] = {
        std::string(100000, '/'),
        "http://" + std::string(5000, '@'),
        "http://[" + std::string(5000, ':') + "]",
        "http://" + std::string(5000, '9') + "/",
        "http://1.2.3." + std::string(5000, '0') + "/",
        "file:" + std::string(5000, '\\'),
        "a:" + std::string(5000, ' ') + "#",
        std::string("\0\x01\x7F\x80\xFE", 5),
        "http://example.com:" + std::string(5000, '0') + "80/",
    };
    for (const auto& input : inputs) {
        const auto url = Url::parse(input);
        // Either outcome is accepted here; a URL that does parse must still serialise to
        // something.
        if (url) {
            EXPECT_FALSE(url->href().empty());
        }
    }
    // Leading zeros must neither overflow the port number nor count against its length: 5000 zeros
    // and then 81 is port 81.
    const auto padded_port = Url::parse("http://example.com:" + std::string(5000, '0') + "81/");
    ASSERT_TRUE(padded_port);
    EXPECT_EQ(padded_port->port_number(), 81);
}

}  // namespace
}  // namespace kestrune::url
