// Compiled with the include folders of the supervision layer: the layers below it are there.
#include "platform/line.h"
#include "session/door.h"
#include "supervision/return_to_bbs.h"
