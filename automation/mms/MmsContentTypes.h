// The WSP well-known content types, indexed by their number 0x00 to 0x52. Entry 0 ("*/**") is also the
// parser's content type for anything it cannot name.
#pragma once

#include <cstddef>

namespace mms {

inline constexpr size_t kWellKnownTypeCount = 83;

// The type of number index; "*/**" for an index outside the table.
const char* WellKnownContentType(int index);

} // namespace mms
