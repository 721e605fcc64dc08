#pragma once
// The seam between the portable core and a desktop backend: every interface a backend implements, one per
// header (the backend that hands them out: platform/backend.hpp). Every interface is small and has a fake
// in tests/fakes; only src/backends/ includes GUI, engine or OS headers.

#include "platform/drag_source.hpp"
#include "platform/folder_picker.hpp"
#include "platform/known_folders.hpp"
#include "platform/log.hpp"
#include "platform/opener.hpp"
#include "platform/scheme_registrar.hpp"
#include "platform/shell.hpp"
#include "platform/single_instance.hpp"
#include "platform/window.hpp"
#include "platform/window_builder.hpp"
