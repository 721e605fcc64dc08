/*
 * Has WebKit run the embedded script in a page's top frame at document start, ahead of the page's
 * own scripts.
 */
#include "platform/gtk/bridge_script.hpp"

#include <cstddef>
#include <string>

namespace kestrune::resources {
extern const unsigned char bridge_js[];
extern const std::size_t bridge_js_size;
}  // namespace kestrune::resources

namespace kestrune::gtk {

void add_bridge_script(WebKitUserContentManager* content) {
    // Copied by its stated size; the string supplies the terminating zero that WebKit's call
    // needs.
    const std::string source(reinterpret_cast<const char*>(resources::bridge_js), resources::bridge_js_size);
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

}  // namespace kestrune::gtk
