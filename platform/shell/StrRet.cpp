// STRRET readers.
#include "platform/shell/StrRet.h"

#include "platform/com/TaskMem.h"
#include "platform/core/TextCodec.h"

#include <cstring>

// Turns the three STRRET forms into UTF-16 text, either as a string or cut to fit a caller's
// buffer, and makes task-allocator copies for texts handed out. Reading a STRRET_WSTR name
// consumes it: the text is freed and the pointer cleared, so a second read gives an empty string.
// An offset name needs the item it points into, and must find its terminator there: with a 20-byte
// item and offset 4, one of the 16 bytes left must be zero.
HRESULT StrRetToString(STRRET* name, PCUITEMID_CHILD pidl, std::u16string& out)
{
    if (!name)
        return E_INVALIDARG;
    switch (name->uType) {
    case STRRET_WSTR:
        out = name->pOleStr ? std::u16string(name->pOleStr) : std::u16string();
        CoTaskMemFree(name->pOleStr);
        name->pOleStr = nullptr;
        return S_OK;
    case STRRET_CSTR: {
        const size_t n = strnlen(name->cStr, sizeof name->cStr);
        out = plat::TextCodec::Utf8ToUtf16(std::string_view(name->cStr, n));
        return S_OK;
    }
    case STRRET_OFFSET: {
        // A narrow name inside the first item: it must end inside that item.
        if (!pidl)
            return E_FAIL;
        const USHORT cb = ILItemSize(pidl);
        if (name->uOffset >= cb)
            return E_FAIL;
        const char* text = reinterpret_cast<const char*>(pidl) + name->uOffset;
        const size_t n = strnlen(text, cb - name->uOffset);
        if (n == cb - name->uOffset)
            return E_FAIL;
        out = plat::TextCodec::Utf8ToUtf16(std::string_view(text, n));
        return S_OK;
    }
    default:
        return E_FAIL;
    }
}

// A name that is too long is cut and still gives S_OK: "folder" with size 5 becomes "fold" and a
// terminator. When the read fails the buffer holds an empty string, so it is terminated either
// way.
HRESULT StrRetToBufW(STRRET* name, PCUITEMID_CHILD pidl, LPWSTR buffer, UINT size)
{
    if (!buffer || size == 0)
        return E_INVALIDARG;
    std::u16string text;
    const HRESULT hr = StrRetToString(name, pidl, text);
    if (FAILED(hr)) {
        buffer[0] = 0;
        return hr;
    }
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    text.copy(buffer, n);
    buffer[n] = 0;
    return S_OK;
}

LPWSTR SHStrDupW(std::u16string_view text)
{
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(char16_t)));
    if (!copy)
        return nullptr;
    text.copy(copy, text.size());
    copy[text.size()] = 0;
    return copy;
}
