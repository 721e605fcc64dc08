#include "app/main_capability.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "bridge/command_table.hpp"
#include "bridge/transport/permissions.hpp"

namespace kestrune::app {
namespace {

// The capability is the application's; the rules that apply it are the transport's.
using namespace kestrune::transport;

Identity identity_for(std::string_view host, std::uint16_t port) {
    Identity id = identity();
    id.service_host = host;
    id.service_port = port;
    return id;
}

// ---- permission names ----

TEST(CommandPermissions, CoverTheCommandTableExactly) {
    std::set<std::string_view> table_names;
    for (const auto& command : bridge::kCommands) {
        table_names.insert(command.name);
    }
    std::set<std::string_view> permission_commands;
    for (const auto& entry : kCommandPermissions) {
        permission_commands.insert(entry.command);
    }
    EXPECT_EQ(permission_commands, table_names);
}

TEST(CommandPermissions, NamesAreThePrefixAndTheHyphenatedCommand) {
    for (const auto& entry : kCommandPermissions) {
        std::string allow = "allow-";
        std::string deny = "deny-";
        for (const char c : entry.command) {
            allow += c == '_' ? '-' : c;
            deny += c == '_' ? '-' : c;
        }
        EXPECT_EQ(entry.allow.view(), allow);
        EXPECT_EQ(entry.deny.view(), deny);
    }
    EXPECT_EQ(derive_permission_name("allow-", "save_sample").view(), "allow-save-sample");
    EXPECT_EQ(derive_permission_name("deny-", "choose_download_folder").view(),
              "deny-choose-download-folder");
}

TEST(CommandPermissions, FoundByExactName) {
    ASSERT_NE(find_command_permissions("take_auth_code"), nullptr);
    EXPECT_EQ(find_command_permissions("take_auth_code")->allow.view(), "allow-take-auth-code");
    EXPECT_EQ(find_command_permissions("take-auth-code"), nullptr);
    EXPECT_EQ(find_command_permissions("Take_auth_code"), nullptr);
    EXPECT_EQ(find_command_permissions(""), nullptr);
}

// ---- the capability ----

TEST(MainCapability, GrantsTheElevenAllowPermissionsAndNoDeny) {
    const Capability capability = main_capability(identity_for("farrowdeck.com", 443));
    EXPECT_EQ(capability.window_label, "main");
    EXPECT_EQ(capability.local_content_scheme, "kestrune-app");
    ASSERT_EQ(capability.permissions.size(), 11u);
    for (const auto& entry : kCommandPermissions) {
        EXPECT_NE(std::ranges::find(capability.permissions, entry.allow.view()),
                  capability.permissions.end());
        EXPECT_EQ(std::ranges::find(capability.permissions, entry.deny.view()), capability.permissions.end());
    }
}

TEST(MainCapability, RemotePagesAreHttpsOnTheServiceHostAndItsWwwFormOnTheServicePort) {
    const Capability capability = main_capability(identity_for("localhost", 8443));
    ASSERT_EQ(capability.remote_pages.size(), 2u);
    EXPECT_EQ(capability.remote_pages[0].scheme, "https");
    EXPECT_EQ(capability.remote_pages[0].host, "localhost");
    EXPECT_EQ(capability.remote_pages[0].port, 8443);
    EXPECT_EQ(capability.remote_pages[1].scheme, "https");
    EXPECT_EQ(capability.remote_pages[1].host, "www.localhost");
    EXPECT_EQ(capability.remote_pages[1].port, 8443);
}

// ---- the check ----

struct PermissionCase {
    std::string_view name;
    std::string_view window;
    std::optional<std::string_view> origin;
    std::optional<std::string_view> address;
    std::string_view command;
    std::optional<RefusalKind> refusal;  // nullopt: admitted
};

std::string case_name(const ::testing::TestParamInfo<PermissionCase>& info) {
    return std::string(info.param.name);
}

void expect_decision(const Capability& capability, const PermissionCase& c) {
    const auto decision =
        check_permission(capability, PermissionRequest{c.window, c.origin, c.address, c.command});
    if (!c.refusal) {
        EXPECT_TRUE(decision.has_value()) << decision.error().reason;
    } else {
        ASSERT_FALSE(decision.has_value());
        EXPECT_EQ(decision.error().kind, *c.refusal);
        EXPECT_FALSE(decision.error().reason.empty());
    }
    // The caller check (a CORS preflight's) decides the same on everything but the command; the rows of
    // unknown commands come from an admitted caller.
    if (c.refusal == RefusalKind::unknown_command) {
        EXPECT_TRUE(check_caller(capability, PermissionRequest{c.window, c.origin, c.address, c.command}));
    } else {
        const auto caller =
            check_caller(capability, PermissionRequest{c.window, c.origin, c.address, c.command});
        EXPECT_EQ(caller.has_value(), !c.refusal.has_value());
        if (!caller) {
            EXPECT_EQ(caller.error().kind, c.refusal);
        }
    }
}

constexpr auto kUnknownCommand = RefusalKind::unknown_command;
constexpr auto kWrongWindow = RefusalKind::wrong_window;
constexpr auto kPageRefused = RefusalKind::page_not_permitted;
constexpr auto kMissingOrigin = RefusalKind::missing_origin;
constexpr auto kForeignFrame = RefusalKind::foreign_frame;

// Release configuration: farrowdeck.com on 443, the https default.
class ReleasePermissionTest : public ::testing::TestWithParam<PermissionCase> {};

TEST_P(ReleasePermissionTest, AdmitsExactlyTheCapability) {
    expect_decision(main_capability(identity_for("farrowdeck.com", 443)), GetParam());
}

constexpr std::string_view kOrigin = "https://farrowdeck.com";
constexpr std::string_view kPage = "https://farrowdeck.com/kestrune";

INSTANTIATE_TEST_SUITE_P(
    Requests, ReleasePermissionTest,
    ::testing::Values(
        PermissionCase{"KestrunePage", "main", kOrigin, kPage, "save_sample", std::nullopt},
        PermissionCase{"FrontPageOfTheServicePassesThisGate", "main", kOrigin, "https://farrowdeck.com/",
                       "get_settings", std::nullopt},
        PermissionCase{"WwwHost", "main", "https://www.farrowdeck.com", "https://www.farrowdeck.com/kestrune",
                       "prepare_drag", std::nullopt},
        PermissionCase{"ExplicitDefaultPort", "main", kOrigin, "https://farrowdeck.com:443/kestrune",
                       "get_settings", std::nullopt},
        PermissionCase{"QueryAndFragment", "main", kOrigin, "https://farrowdeck.com/x?y=1#z", "get_settings",
                       std::nullopt},
        PermissionCase{"HostInCapitals", "main", kOrigin, "https://FARROWDECK.com/kestrune", "get_settings",
                       std::nullopt},
        PermissionCase{"UserInfoIsNotPartOfThePattern", "main", kOrigin,
                       "https://user:secret@farrowdeck.com/kestrune", "get_settings", std::nullopt},
        PermissionCase{"LocalContent", "main", "kestrune-app://localhost",
                       "kestrune-app://localhost/index.html", "get_settings", std::nullopt},
        PermissionCase{"Http", "main", "http://farrowdeck.com", "http://farrowdeck.com/kestrune",
                       "get_settings", kPageRefused},
        PermissionCase{"OtherSubdomain", "main", "https://api.farrowdeck.com",
                       "https://api.farrowdeck.com/kestrune", "get_settings", kPageRefused},
        PermissionCase{"WwwTwice", "main", "https://www.www.farrowdeck.com",
                       "https://www.www.farrowdeck.com/kestrune", "get_settings", kPageRefused},
        PermissionCase{"HostThatOnlyStartsWithTheServiceHost", "main", "https://farrowdeck.com.example",
                       "https://farrowdeck.com.example/kestrune", "get_settings", kPageRefused},
        PermissionCase{"OtherPort", "main", "https://farrowdeck.com:8443",
                       "https://farrowdeck.com:8443/kestrune", "get_settings", kPageRefused},
        PermissionCase{"TrailingDotHost", "main", "https://farrowdeck.com.",
                       "https://farrowdeck.com./kestrune", "get_settings", kPageRefused},
        PermissionCase{"OtherHost", "main", "https://example.com", "https://example.com/kestrune",
                       "get_settings", kPageRefused},
        PermissionCase{"LocalContentOnAnotherHost", "main", "kestrune-app://elsewhere",
                       "kestrune-app://elsewhere/index.html", "get_settings", kPageRefused},
        PermissionCase{"LocalContentWithAPort", "main", "kestrune-app://localhost:8080",
                       "kestrune-app://localhost:8080/index.html", "get_settings", kPageRefused},
        PermissionCase{"BlankPage", "main", "null", "about:blank", "get_settings", kPageRefused},
        PermissionCase{"FilePage", "main", "null", "file:///home/user/page.html", "get_settings",
                       kPageRefused},
        PermissionCase{"NoAddress", "main", kOrigin, std::nullopt, "get_settings", kPageRefused},
        PermissionCase{"AddressThatDoesNotParse", "main", kOrigin, "https://farrowdeck.com:99999/",
                       "get_settings", kPageRefused},
        PermissionCase{"OtherWindow", "settings", kOrigin, kPage, "get_settings", kWrongWindow},
        PermissionCase{"WindowLabelInCapitals", "Main", kOrigin, kPage, "get_settings", kWrongWindow},
        PermissionCase{"CrossOriginIframe", "main", "https://example.com", kPage, "get_settings",
                       kForeignFrame},
        PermissionCase{"WwwFrameInServicePage", "main", "https://www.farrowdeck.com", kPage, "get_settings",
                       kForeignFrame},
        PermissionCase{"SandboxedFrame", "main", "null", kPage, "get_settings", kForeignFrame},
        PermissionCase{"OriginWithAPath", "main", "https://farrowdeck.com/", kPage, "get_settings",
                       kForeignFrame},
        PermissionCase{"MissingOrigin", "main", std::nullopt, kPage, "get_settings", kMissingOrigin},
        PermissionCase{"UnknownCommand", "main", kOrigin, kPage, "delete_everything", kUnknownCommand},
        PermissionCase{"ShellFacilityCommand", "main", kOrigin, kPage, "plugin:dialog|message",
                       kUnknownCommand},
        PermissionCase{"CommandInOtherCase", "main", kOrigin, kPage, "Save_Sample", kUnknownCommand},
        PermissionCase{"CommandWithHyphens", "main", kOrigin, kPage, "save-sample", kUnknownCommand},
        PermissionCase{"CommandWithTrailingSpace", "main", kOrigin, kPage, "save_sample ", kUnknownCommand},
        PermissionCase{"PermissionNameAsCommand", "main", kOrigin, kPage, "allow-save-sample",
                       kUnknownCommand},
        PermissionCase{"EmptyCommand", "main", kOrigin, kPage, "", kUnknownCommand}),
    case_name);

// Development configuration: the service on an explicit port.
class DevPermissionTest : public ::testing::TestWithParam<PermissionCase> {};

TEST_P(DevPermissionTest, OnlyTheConfiguredPortMatches) {
    expect_decision(main_capability(identity_for("localhost", 8443)), GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Requests, DevPermissionTest,
    ::testing::Values(PermissionCase{"ConfiguredPort", "main", "https://localhost:8443",
                                     "https://localhost:8443/kestrune", "save_sample", std::nullopt},
                      PermissionCase{"WwwOnConfiguredPort", "main", "https://www.localhost:8443",
                                     "https://www.localhost:8443/kestrune/x", "save_sample", std::nullopt},
                      PermissionCase{"DefaultPort", "main", "https://localhost", "https://localhost/kestrune",
                                     "save_sample", kPageRefused},
                      PermissionCase{"NeighbouringPort", "main", "https://localhost:8444",
                                     "https://localhost:8444/kestrune", "save_sample", kPageRefused},
                      PermissionCase{"LoopbackAddress", "main", "https://127.0.0.1:8443",
                                     "https://127.0.0.1:8443/kestrune", "save_sample", kPageRefused},
                      PermissionCase{"OriginWithoutThePort", "main", "https://localhost",
                                     "https://localhost:8443/kestrune", "save_sample", kForeignFrame}),
    case_name);

TEST(CheckPermission, EveryCommandOfTheTableIsAdmittedFromAServicePage) {
    const Capability capability = main_capability(identity_for("farrowdeck.com", 443));
    for (const auto& command : bridge::kCommands) {
        EXPECT_TRUE(check_permission(capability, {"main", kOrigin, kPage, command.name}).has_value())
            << command.name;
    }
}

TEST(CheckPermission, ACommandWhoseAllowPermissionIsNotGrantedIsRefused) {
    Capability capability = main_capability(identity_for("farrowdeck.com", 443));
    std::erase(capability.permissions, std::string_view("allow-open-external"));
    const auto decision = check_permission(capability, {"main", kOrigin, kPage, "open_external"});
    ASSERT_FALSE(decision.has_value());
    EXPECT_EQ(decision.error().kind, RefusalKind::unknown_command);
    EXPECT_TRUE(check_permission(capability, {"main", kOrigin, kPage, "get_settings"}).has_value());
}

}  // namespace
}  // namespace kestrune::app
