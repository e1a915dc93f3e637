// Compiled with the include folders of the supervision layer: the screens above it are not found.
#include "screens/main_menu.h"
