#include "bridge/call.hpp"
