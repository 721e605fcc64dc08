/*
 * Wraps the transport's page script in a WebKit user script and adds it to a content manager.
 */
#include "backends/gtk/bridge_script.hpp"

#include <string>

#include "bridge/transport/page_script.hpp"

namespace kestrune::gtk {

void add_bridge_script(WebKitUserContentManager* content) {
    const std::string source(transport::page_script());
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    // The content manager keeps its own reference, so only the local one is dropped.
    webkit_user_script_unref(script);
}

}  // namespace kestrune::gtk
