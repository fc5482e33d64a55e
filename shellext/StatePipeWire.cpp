// Overlay-state pipe messages (StatePipeWire.h).
#include "StatePipeWire.h"

#include "platform/core/TextCodec.h"

#include <cstdint>

namespace shellex {

std::string StateRequest(std::string_view utf8Path)
{
    return Utf16LeBytes(utf8Path);
}

std::string Utf16LeBytes(std::string_view utf8)
{
    std::string bytes;
    // Low byte first, whatever the host's byte order: "/a" becomes 2F 00 61 00. A character
    // outside the basic plane is two units, so four bytes.
    for (const char16_t unit : plat::TextCodec::Utf8ToUtf16(utf8)) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

bool ReadStateReply(std::string_view reply, int& state)
{
    // On a wrong length, state keeps the caller's value.
    if (reply.size() != 4)
        return false;
    uint32_t value = 0;
    // Starts at the highest byte: 02 00 00 00 gives 2, FF FF FF FF gives -1. The unsigned cast
    // stops sign extension from spoiling the other bits.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(reply[static_cast<size_t>(i)]);
    state = static_cast<int32_t>(value);
    return true;
}

} // namespace shellex
