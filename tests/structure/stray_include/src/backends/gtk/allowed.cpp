// Backends may include their own headers.
#include <webkit2/webkit2.h>
