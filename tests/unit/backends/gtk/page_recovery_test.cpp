// How the GTK backend reads a failed main-frame load: which errors show the failure page, and with which
// reason, and which are loads that were only stopped.

#include <optional>
#include <ostream>
#include <string>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "backends/gtk/page_recovery.hpp"

namespace kestrune::gtk {
namespace {

// One expected reading of a load error. The domain and the code are kept together because a code
// number has meaning only within its domain. An empty `failure` means that the load just stopped
// and no failure page is due.
struct ErrorRow {
    std::string name;
    GQuark domain;
    int code;
    std::optional<app::LoadFailure> failure;
};

// GoogleTest prints a failing parameter through this operator, so a report shows the row's name.
std::ostream& operator<<(std::ostream& out, const ErrorRow& row) {
    return out << row.name;
}

class LoadErrors : public ::testing::TestWithParam<ErrorRow> {};

// The message text is the same for every row, so only the domain and the code can change the
// result. The test still owns the error after the call and frees it, so load_failure_of must not.
// The check is an EXPECT, which lets the free run after a mismatch too.
TEST_P(LoadErrors, MapToTheFailureThePageNames) {
    GError* error = g_error_new_literal(GetParam().domain, GetParam().code, "failed");
    EXPECT_EQ(load_failure_of(error), GetParam().failure);
    g_error_free(error);
}

// Some rows reach one outcome from two domains: a missing host comes from G_IO_ERROR or
// G_RESOLVER_ERROR, a cancelled load from WebKit or GIO. Each name becomes part of a test name, so
// it must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Errors, LoadErrors,
    ::testing::Values(
        ErrorRow{"ConnectionRefused", G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED,
                 app::LoadFailure::service_unreachable},
        ErrorRow{"TimedOut", G_IO_ERROR, G_IO_ERROR_TIMED_OUT, app::LoadFailure::service_unreachable},
        ErrorRow{"HostNotFound", G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND, app::LoadFailure::no_network},
        ErrorRow{"NetworkUnreachable", G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE,
                 app::LoadFailure::no_network},
        ErrorRow{"ResolverNotFound", G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND,
                 app::LoadFailure::no_network},
        ErrorRow{"Certificate", G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE,
                 app::LoadFailure::certificate_refused},
        ErrorRow{"EngineFailure", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED, app::LoadFailure::other},
        ErrorRow{"OtherIoError", G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, app::LoadFailure::other},
        ErrorRow{"Cancelled", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, std::nullopt},
        ErrorRow{"IoCancelled", G_IO_ERROR, G_IO_ERROR_CANCELLED, std::nullopt},
        ErrorRow{"RefusedByTheNavigationRule", WEBKIT_POLICY_ERROR,
                 WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, std::nullopt},
        ErrorRow{"Download", WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_NETWORK, std::nullopt}),
    [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace kestrune::gtk
