// A portable file that calls the system itself: the include check must name it.
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
