#include "base/bytes.hpp"
#include "os/file_identity.hpp"
