// The application's own pages as every backend serves them: which address picks which page.

#include <gtest/gtest.h>

#include <string>

#include "app/local_pages.hpp"

namespace kestrune::app {
namespace {

enum class Picked { index, load_failure, none };

struct Case {
    const char* address;
    Picked picked;
};

class LocalPageAt : public testing::TestWithParam<Case> {};

TEST_P(LocalPageAt, PicksThePageByHostAndPathOnly) {
    const LocalPages pages = local_pages("https://service.test/kestrune");
    const std::string* page = local_page_at(pages, GetParam().address);
    switch (GetParam().picked) {
        case Picked::index:
            EXPECT_EQ(page, &pages.index);
            break;
        case Picked::load_failure:
            EXPECT_EQ(page, &pages.load_failure);
            break;
        case Picked::none:
            EXPECT_EQ(page, nullptr);
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, LocalPageAt,
    testing::Values(Case{"kestrune-app://localhost/index.html", Picked::index},
                    Case{"kestrune-app://localhost/offline.html?reason=network", Picked::load_failure},
                    Case{"kestrune-app://localhost/offline.html#top", Picked::load_failure},
                    // the host of a non-special scheme is opaque: compared as written
                    Case{"kestrune-app://LOCALHOST/offline.html", Picked::none},
                    Case{"kestrune-app://localhost:8080/index.html", Picked::none},
                    Case{"kestrune-app://elsewhere/index.html", Picked::none},
                    Case{"kestrune-app://localhost/../secret", Picked::none},
                    Case{"kestrune-app://localhost/", Picked::none}, Case{"not an address", Picked::none}));

TEST(LocalPages, TheFailurePageLeadsBackToTheStartPage) {
    const LocalPages pages = local_pages("https://service.test/kestrune");
    EXPECT_NE(pages.load_failure.find("https://service.test/kestrune"), std::string::npos);
    EXPECT_EQ(pages.load_failure.find("{{start-page}}"), std::string::npos);
    EXPECT_FALSE(pages.index.empty());
}

}  // namespace
}  // namespace kestrune::app
