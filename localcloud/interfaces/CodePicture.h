// The picture of a verify code as a picture-code server sends it: an uncompressed 24-bit BMP that draws
// the code's characters (0-9, A-Z hex digits; others as blanks) dark on light, three pixels to a font dot.
#pragma once

#include <string>

namespace localcloud {

std::string CodePictureBmp(const std::string& code);

} // namespace localcloud
