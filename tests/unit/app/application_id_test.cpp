#include "app/application_id.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kestrune::app {
namespace {

struct IdCase {
    std::string_view domain;
    std::string_view expected;
};

class ApplicationIdTest : public ::testing::TestWithParam<IdCase> {};

TEST_P(ApplicationIdTest, ReversesTheDomainLabelsAndAddsTheSuffix) {
    EXPECT_EQ(application_id_for(GetParam().domain), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Domains, ApplicationIdTest,
    ::testing::Values(IdCase{"farrowdeck.com", "com.farrowdeck.kestrune"},
                      IdCase{"localhost", "localhost.kestrune"},
                      IdCase{"samples.farrowdeck.co.uk", "uk.co.farrowdeck.samples.kestrune"},
                      IdCase{"a.b", "b.a.kestrune"}, IdCase{"x-1.example", "example.x-1.kestrune"}));

TEST(ApplicationIdChars, MatchesTheTextForm) {
    constexpr std::string_view domain = "farrowdeck.com";
    constexpr auto chars = application_id_chars<domain.size()>(domain);
    EXPECT_EQ(std::string_view(chars.data(), chars.size()), "com.farrowdeck.kestrune");
}

}  // namespace
}  // namespace kestrune::app
