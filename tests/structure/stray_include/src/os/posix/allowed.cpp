// The OS folder may include system headers.
#include <fcntl.h>
#include <sys/mman.h>
