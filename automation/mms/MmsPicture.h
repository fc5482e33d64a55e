// Pictures of MMS parts re-saved as PNG. The bytes come from a message file, so the decoder runs with
// an allocation limit; a picture it cannot read (unknown format, damaged, too large) is not converted.
#pragma once

#include <cstdint>
#include <vector>

namespace mms {

// The PNG encoding of the picture in data; false (png untouched) when it cannot be decoded.
bool convertToPng(const std::vector<uint8_t>& data, std::vector<uint8_t>& png);

} // namespace mms
