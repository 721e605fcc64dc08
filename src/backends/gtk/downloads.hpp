#pragma once
// Downloads: the application writes only its library files and its settings, never a file the page or a
// server hands the engine.

#include <webkit2/webkit2.h>

#include "platform/platform.hpp"

namespace kestrune::gtk {

// Every download the engine starts in `context` (a link with "download", an answer the engine cannot show,
// an attachment) is cancelled as it starts, before a destination is chosen, so nothing is written; it is
// logged, without its address's query. Samples reach the disk only through the commands.
void refuse_downloads(WebKitWebContext* context, platform::Log& log);

}  // namespace kestrune::gtk
