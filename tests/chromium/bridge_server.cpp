// The application's portable core behind a local http origin, for the page script in headless Chromium.
//
//     chromium_bridge_server --cert PEM --key PEM --pages DIR --bridge-script bridge.js
//                            --documents DIR --config DIR [--debug]
//
// Serves over https on the loopback interface, on a port of its own:
//   /kestrune             the check page (DIR/check.html): a trusted page of this build's identity, whose
//                         service port is this server's
//   /chromium/bridge.js   the page script itself, its command endpoint pointed at the transport's origin
//   /chromium/<file>      the other files of DIR
//   /chromium/requests    every request the transport received so far (for counting preflights and parts)
//   POST /chromium/result the page's results: written to standard output as one line "RESULT <json>"
// and runs the application itself (start-up, command table, dispatcher, library, transport) on a GLib main
// loop, its transport on http://127.0.0.1:<port>/ (another origin, so CORS applies as it does to the command
// scheme). Prints "SERVING <page port> <transport port>" once both listen. Ends on SIGTERM.

#include <libsoup/soup.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "app/identity.hpp"
#include "app/main_capability.hpp"
#include "app/run_application.hpp"
#include "loop_backend.hpp"

namespace {

using namespace kestrune;

// The endpoint the page script names, which the check points at the transport's origin.
constexpr std::string_view kSchemeEndpoint = "'kestrune-ipc://localhost/'";

std::optional<std::string> read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct PageSite {
    std::filesystem::path pages;
    std::string bridge_script;
    std::atomic<unsigned> transport_port{0};
    chromium_check::LoopBackend* backend = nullptr;
};

void respond(SoupServerMessage* message, unsigned status, const char* type, const std::string& body) {
    soup_server_message_set_status(message, status, nullptr);
    soup_message_headers_append(soup_server_message_get_response_headers(message), "Cache-Control",
                                "no-store");
    soup_server_message_set_response(message, type, SOUP_MEMORY_COPY, body.data(), body.size());
}

std::string content_type(const std::filesystem::path& file) {
    const std::string extension = file.extension().string();
    if (extension == ".html") {
        return "text/html; charset=utf-8";
    }
    if (extension == ".js") {
        return "text/javascript; charset=utf-8";
    }
    return "application/octet-stream";
}

void serve_page(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
    auto* site = static_cast<PageSite*>(data);
    const std::string_view requested = path;
    const std::string method = soup_server_message_get_method(message);
    if (requested == "/chromium/result" && method == "POST") {
        SoupMessageBody* body = soup_server_message_get_request_body(message);
        std::string text(body->data, static_cast<std::size_t>(body->length));
        std::erase(text, '\n');
        std::cout << "RESULT " << text << std::endl;
        respond(message, 200, "application/json", "null");
        return;
    }
    if (method != "GET") {
        respond(message, 405, "text/plain", "GET only");
        return;
    }
    if (requested == "/kestrune") {
        auto page = read_text(site->pages / "check.html");
        respond(message, page ? 200 : 404, "text/html; charset=utf-8", page.value_or("no check page"));
        return;
    }
    if (requested == "/chromium/bridge.js") {
        std::string script = site->bridge_script;
        const std::string endpoint =
            "'http://127.0.0.1:" + std::to_string(site->transport_port.load()) + "/'";
        script.replace(script.find(kSchemeEndpoint), kSchemeEndpoint.size(), endpoint);
        respond(message, 200, "text/javascript; charset=utf-8", script);
        return;
    }
    if (requested == "/chromium/requests") {
        respond(message, 200, "application/json", site->backend->counts_json());
        return;
    }
    constexpr std::string_view kFiles = "/chromium/";
    const std::string name =
        requested.starts_with(kFiles) ? std::string(requested.substr(kFiles.size())) : "";
    if (!name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos) {
        if (auto file = read_text(site->pages / name)) {
            respond(message, 200, content_type(name).c_str(), *file);
            return;
        }
    }
    respond(message, 404, "text/plain", "not found");
}

std::map<std::string, std::string> parse_options(int argc, char** argv, bool& debug) {
    std::map<std::string, std::string> options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--debug") {
            debug = true;
        } else if (argument.starts_with("--") && i + 1 < argc) {
            options[argument.substr(2)] = argv[++i];
        } else {
            throw std::invalid_argument("unexpected argument " + argument);
        }
    }
    for (const char* needed : {"cert", "key", "pages", "bridge-script", "documents", "config"}) {
        if (!options.contains(needed)) {
            throw std::invalid_argument(std::string("missing --") + needed);
        }
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    bool debug = false;
    std::map<std::string, std::string> options;
    try {
        options = parse_options(argc, argv, debug);
    } catch (const std::exception& error) {
        std::cerr << "chromium_bridge_server: " << error.what() << '\n';
        return 2;
    }
    PageSite site;
    site.pages = options["pages"];
    auto script = read_text(options["bridge-script"]);
    if (!script || script->find(kSchemeEndpoint) == std::string::npos) {
        std::cerr << "chromium_bridge_server: " << options["bridge-script"] << " does not name the endpoint "
                  << kSchemeEndpoint << '\n';
        return 2;
    }
    site.bridge_script = std::move(*script);

    GError* error = nullptr;
    GTlsCertificate* certificate =
        g_tls_certificate_new_from_files(options["cert"].c_str(), options["key"].c_str(), &error);
    if (certificate == nullptr) {
        std::cerr << "chromium_bridge_server: the certificate cannot be read: " << error->message << '\n';
        return 2;
    }
    SoupServer* pages = soup_server_new("tls-certificate", certificate, nullptr);
    g_object_unref(certificate);
    soup_server_add_handler(pages, nullptr, &serve_page, &site, nullptr);
    if (!soup_server_listen_local(
            pages, 0,
            static_cast<SoupServerListenOptions>(SOUP_SERVER_LISTEN_HTTPS | SOUP_SERVER_LISTEN_IPV4_ONLY),
            &error)) {
        std::cerr << "chromium_bridge_server: the page server cannot listen: " << error->message << '\n';
        return 2;
    }
    GSList* uris = soup_server_get_uris(pages);
    const int page_port = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));

    // This build's identity, served from this server's port.
    app::Identity identity = app::identity();
    identity.service_host = "localhost";
    identity.service_port = static_cast<std::uint16_t>(page_port);
    const std::string page_address = "https://localhost:" + std::to_string(page_port) + "/kestrune";

    chromium_check::LoopBackend backend(app::main_capability(identity),
                                        chromium_check::LoopBackendOptions{
                                            .documents = options["documents"],
                                            .config = options["config"],
                                            .page_address = page_address,
                                            .debug_log = debug,
                                            .on_serving =
                                                [&site, page_port](unsigned transport_port) {
                                                    site.transport_port = transport_port;
                                                    std::cout << "SERVING " << page_port << ' '
                                                              << transport_port << std::endl;
                                                },
                                        });
    site.backend = &backend;
    const int status = app::run_application(backend, identity, std::cerr);
    soup_server_disconnect(pages);
    g_object_unref(pages);
    return status;
}
