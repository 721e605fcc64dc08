#pragma once
// The application's own pages, served by every backend from its local-content scheme: the page shown
// before the start page ("/index.html") and the failure page ("/offline.html", with the start page's
// address filled in).

#include <string>
#include <string_view>

namespace kestrune::app {

struct LocalPages {
    std::string index;
    std::string load_failure;
};

// The built-in pages, the failure page's "Try again" pointing at `start_page`.
LocalPages local_pages(std::string_view start_page);

// The page at a local address ("<scheme>://localhost/<page>"), or nullptr. The query (the failure page's
// reason) does not pick the page; another host, a port or an unknown path picks none.
const std::string* local_page_at(const LocalPages& pages, std::string_view address);

}  // namespace kestrune::app
