// BSTR: a UTF-16 string whose byte length sits in the four bytes before its first character, followed
// by a NUL that the length does not count. The length is the truth: a BSTR may hold NUL characters. A
// null BSTR is a valid empty string for every reader.
#pragma once

#include "platform/com/AutoTypes.h"

#include <string>
#include <string_view>

// A new string of len characters copied from text (left zero when text is null); null without memory.
BSTR SysAllocStringLen(const OLECHAR* text, UINT len);
// A new copy of text up to its first NUL; null for a null text.
BSTR SysAllocString(const OLECHAR* text);
// A new string of bytes bytes (an odd count allowed) copied from data, or zeroed when data is null.
BSTR SysAllocStringByteLen(const char* data, UINT bytes);
void SysFreeString(BSTR text);
// Characters (bytes / 2) and bytes; 0 for null.
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);

namespace plat {

// The BSTR's whole text, NUL characters included; empty for null.
inline std::u16string_view BStrView(BSTR text)
{
    return text ? std::u16string_view(text, SysStringLen(text)) : std::u16string_view();
}
BSTR BStrFromUtf8(std::string_view utf8);
std::string Utf8FromBStr(BSTR text);

// Owns one BSTR (freed at the end of its life).
class CBStr
{
public:
    CBStr() = default;
    explicit CBStr(std::u16string_view text) : m_text(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    explicit CBStr(std::string_view utf8) : m_text(BStrFromUtf8(utf8)) {}
    CBStr(const CBStr&) = delete;
    CBStr& operator=(const CBStr&) = delete;
    ~CBStr() { SysFreeString(m_text); }

    BSTR Get() const { return m_text; }
    // For an out-parameter: frees what is held first.
    BSTR* Out()
    {
        SysFreeString(m_text);
        m_text = nullptr;
        return &m_text;
    }
    BSTR Detach()
    {
        BSTR text = m_text;
        m_text = nullptr;
        return text;
    }
    std::u16string_view View() const { return BStrView(m_text); }

private:
    BSTR m_text = nullptr;
};

} // namespace plat
