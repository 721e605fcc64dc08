// A portable file that reaches for a backend header: the include check must name it.
#include <string>
#  include <gtk/gtk.h>
