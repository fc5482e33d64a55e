// BSTR allocation (BStr.h). The block is [uint32 byte length][text][NUL NUL], malloc'd as one piece.
#include "platform/com/BStr.h"

#include "platform/core/TextCodec.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Allocates, measures and frees BSTRs whose length sits in front of the text. The Sys allocation
// functions go through Allocate, which returns a pointer just past the prefix; the readers and
// SysFreeString step back by kPrefix, so they accept only null or a pointer made here.
constexpr size_t kPrefix = sizeof(uint32_t);

BSTR Allocate(const void* data, size_t bytes)
{
    // The byte count must fit the 32-bit prefix; doubling a UINT character count can exceed that
    // where size_t is 64 bits.
    if (bytes > std::numeric_limits<uint32_t>::max() - kPrefix - sizeof(OLECHAR) - 1)
        return nullptr;
    // Two NULs: an odd byte length still ends with a whole NUL character.
    auto* block = static_cast<char*>(std::malloc(kPrefix + bytes + 2 * sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    const uint32_t length = static_cast<uint32_t>(bytes);
    std::memcpy(block, &length, kPrefix);
    if (data)
        std::memcpy(block + kPrefix, data, bytes);
    else
        std::memset(block + kPrefix, 0, bytes);
    std::memset(block + kPrefix + bytes, 0, 2 * sizeof(OLECHAR));
    // Two characters take 4 + 4 + 4 = 12 bytes, and the caller gets offset 4.
    return reinterpret_cast<BSTR>(block + kPrefix);
}

} // namespace

BSTR SysAllocStringLen(const OLECHAR* text, UINT len)
{
    return Allocate(text, static_cast<size_t>(len) * sizeof(OLECHAR));
}

BSTR SysAllocString(const OLECHAR* text)
{
    if (!text)
        return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(std::char_traits<char16_t>::length(text)));
}

BSTR SysAllocStringByteLen(const char* data, UINT bytes)
{
    return Allocate(data, bytes);
}

void SysFreeString(BSTR text)
{
    if (text)
        std::free(reinterpret_cast<char*>(text) - kPrefix);
}

UINT SysStringByteLen(BSTR text)
{
    if (!text)
        return 0;
    uint32_t length = 0;
    std::memcpy(&length, reinterpret_cast<const char*>(text) - kPrefix, kPrefix);
    return length;
}

UINT SysStringLen(BSTR text)
{
    // An odd trailing byte is dropped: 5 bytes count as 2 characters.
    return SysStringByteLen(text) / sizeof(OLECHAR);
}

namespace plat {

BSTR BStrFromUtf8(std::string_view utf8)
{
    const std::u16string wide = TextCodec::Utf8ToUtf16(utf8);
    // Passing the size keeps embedded NULs, which SysAllocString would stop at.
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

std::string Utf8FromBStr(BSTR text)
{
    return TextCodec::Utf16ToUtf8(BStrView(text));
}

} // namespace plat
