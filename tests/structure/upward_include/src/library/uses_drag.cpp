#include "drag/drag_files.hpp"
#include "os/file_identity.hpp"
