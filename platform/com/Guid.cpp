// GUID text forms.
#include "platform/com/Guid.h"

#include <cstdio>
#include <cstring>

namespace plat {

// Converts GUIDs to and from text and hashes them, with all parsing left to the header's
// compile-time parser so constants and runtime strings obey one grammar.
std::optional<GUID> GuidFromString(std::string_view text)
{
    return guid_detail::Parse(text);
}

std::string GuidToString(REFGUID g)
{
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2,
                  g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                  g.Data4[7]);
    return text;
}

size_t GuidHash::operator()(REFGUID guid) const
{
    uint64_t a = 0;
    uint64_t b = 0;
    // Copied because a GUID is only 4-byte aligned; its 16 bytes have no padding, so equal GUIDs
    // hash equally.
    std::memcpy(&a, &guid, 8);
    std::memcpy(&b, reinterpret_cast<const uint8_t*>(&guid) + 8, 8);
    return static_cast<size_t>(a * 0x9E3779B97F4A7C15ull ^ b);
}

} // namespace plat

HRESULT CLSIDFromString(const char* text, CLSID* out)
{
    if (!text || !out)
        return E_INVALIDARG;
    const std::string_view view(text);
    // Refuses the 36-character bare form that the parser would accept; the parser itself checks
    // the closing brace.
    if (view.size() != 38 || view.front() != '{')
        return CO_E_CLASSSTRING;
    const auto guid = plat::GuidFromString(view);
    if (!guid)
        return CO_E_CLASSSTRING;
    *out = *guid;
    return S_OK;
}
