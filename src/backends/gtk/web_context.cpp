#include "backends/gtk/web_context.hpp"

#include "backends/gtk/command_transport.hpp"
#include "backends/gtk/error_text.hpp"
#include "backends/gtk/gobject_ptr.hpp"

namespace kestrune::gtk {

std::expected<void, std::string> configure_web_context(WebKitWebContext* context,
                                                       const app::Identity& identity) {
    webkit_web_context_set_sandbox_enabled(context, TRUE);

    // Without "secure" an https page's calls to the command scheme are blocked as mixed content.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kCommandScheme);
    const std::string local_scheme(identity.local_content_scheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, local_scheme.c_str());

    if (!identity.dev_tls_cert.empty()) {
        // One certificate, for the service host and its "www." form only; other TLS errors stay errors.
        const std::string file(identity.dev_tls_cert);
        GError* error = nullptr;
        auto certificate =
            GObjectPtr<GTlsCertificate>::adopt(g_tls_certificate_new_from_file(file.c_str(), &error));
        if (!certificate) {
            return std::unexpected("cannot read the development certificate " + file + ": " +
                                   take_error_text(error, "unreadable"));
        }
        const std::string host(identity.service_host);
        for (const std::string& name : {host, "www." + host}) {
            webkit_web_context_allow_tls_certificate_for_host(context, certificate.get(), name.c_str());
        }
    }
    return {};
}

}  // namespace kestrune::gtk
