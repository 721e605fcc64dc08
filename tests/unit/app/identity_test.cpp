#include "app/identity.hpp"

#include <gtest/gtest.h>

#include "app/application_id.hpp"

namespace kestrune::app {
namespace {

TEST(Identity, FixedNames) {
    const Identity& id = identity();
    EXPECT_EQ(id.product_name, "KESTRUNE");
    EXPECT_EQ(id.description, "KESTRUNE by Farrowdeck");
    EXPECT_EQ(id.package_name, "kestrune");
    EXPECT_EQ(id.deep_link_scheme, "kestrune");
    EXPECT_EQ(id.local_content_scheme, "kestrune-app");
}

TEST(Identity, VersionComesFromTheProject) {
    EXPECT_EQ(identity().version, "0.1.0");
    EXPECT_EQ(identity().version, KESTRUNE_TEST_VERSION);
}

TEST(Identity, ServiceComesFromTheBuildConfiguration) {
    const Identity& id = identity();
    EXPECT_EQ(id.service_host, KESTRUNE_TEST_SERVICE_HOST);
    EXPECT_EQ(id.service_port, KESTRUNE_TEST_SERVICE_PORT);
    EXPECT_EQ(id.dev_tls_cert, KESTRUNE_TEST_DEV_TLS_CERT);
}

TEST(Identity, ApplicationIdIsTheConfiguredDomainReversed) {
    const Identity& id = identity();
    EXPECT_EQ(id.application_id, application_id_for(KESTRUNE_TEST_SERVICE_HOST));
    EXPECT_TRUE(id.application_id.ends_with(".kestrune"));
}

TEST(Identity, SameObjectEveryTime) {
    EXPECT_EQ(&identity(), &identity());
}

}  // namespace
}  // namespace kestrune::app
