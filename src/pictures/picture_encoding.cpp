#include "pictures/picture_encoding.h"

namespace tavolen::rip {

// Placeholders until the encoders are written.
std::string sixel_picture(const Canvas&) { return {}; }

std::string block_art(const Canvas&, BlockCharset) { return {}; }

}  // namespace tavolen::rip
