// GUIDs: class and interface ids. The text form is the registry's ("{6B29FC40-CA47-1067-B31D-
// 00DD010662DA}", upper case); parsing also takes lower case and the form without braces. Constants
// are written with MakeGuid("...") and checked while compiling.
#pragma once

#include "platform/com/ComTypes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct GUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];

    friend constexpr bool operator==(const GUID& a, const GUID& b)
    {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
            return false;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i])
                return false;
        return true;
    }
};

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

constexpr GUID GUID_NULL{};

inline bool IsEqualGUID(REFGUID a, REFGUID b)
{
    return a == b;
}

namespace plat::guid_detail {

constexpr int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Parses "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", optionally in braces; nullopt for anything else.
constexpr std::optional<GUID> Parse(std::string_view text)
{
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        text = text.substr(1, 36);
    if (text.size() != 36)
        return std::nullopt;
    uint8_t bytes[16] = {};
    size_t at = 0;
    for (size_t i = 0; i < 36; ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return std::nullopt;
            continue;
        }
        const int hi = HexDigit(text[i]);
        const int lo = i + 1 < 36 ? HexDigit(text[i + 1]) : -1;
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes[at++] = static_cast<uint8_t>(hi * 16 + lo);
        ++i;
    }
    GUID g{};
    g.Data1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    g.Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    g.Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = bytes[8 + i];
    return g;
}

} // namespace plat::guid_detail

// A GUID constant; a malformed text fails the build.
consteval GUID MakeGuid(std::string_view text)
{
    const std::optional<GUID> g = plat::guid_detail::Parse(text);
    if (!g)
        throw "malformed GUID text";
    return *g;
}

namespace plat {

// nullopt when text is not a GUID.
std::optional<GUID> GuidFromString(std::string_view text);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case, as the registry keys name classes.
std::string GuidToString(REFGUID guid);

struct GuidHash
{
    size_t operator()(REFGUID guid) const;
};

} // namespace plat

// The system's spellings: CLSIDFromString takes the braced form only (CO_E_CLASSSTRING otherwise).
HRESULT CLSIDFromString(const char* text, CLSID* out);
