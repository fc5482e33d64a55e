// The process's table of registered clipboard formats (see ClipFormats.h).
#include "platform/shell/ClipFormats.h"

#include "platform/core/TextCodec.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// Gives clipboard format names process-wide numbers and finds the name again from a number. A
// name's number is its index in one growing list plus kFirstRegisteredFormat, so entries must not
// be removed or reordered while a number is in use. One mutex guards the list, and the
// wide-character functions convert their text and go through the UTF-8 ones, which take the lock.
std::mutex g_formatsLock;
std::vector<std::string>& Names() // index i holds format kFirstRegisteredFormat + i
{
    static auto* names = new std::vector<std::string>; // used until the process ends
    return *names;
}

// Ignores case for ASCII letters only; other UTF-8 bytes must match exactly.
bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

// Registering a name again, in whatever ASCII case, returns the first number, and the first
// spelling is kept. 0 means failure: a null or empty name, or a full table.
UINT RegisterClipboardFormat(const char* utf8Name)
{
    if (!utf8Name || !*utf8Name)
        return 0;
    const std::string name(utf8Name);
    std::lock_guard<std::mutex> guard(g_formatsLock);
    auto& names = Names();
    for (size_t i = 0; i < names.size(); ++i)
        if (SameName(names[i], name))
            return static_cast<UINT>(kFirstRegisteredFormat + i);
    // Checked after the search, so names already registered are still found when the table is
    // full.
    if (names.size() >= 0x4000)
        return 0;
    names.push_back(name);
    return static_cast<UINT>(kFirstRegisteredFormat + names.size() - 1);
}

UINT RegisterClipboardFormatW(LPCWSTR name)
{
    if (!name)
        return 0;
    return RegisterClipboardFormat(plat::TextCodec::Utf16ToUtf8(name).c_str());
}

// Returns a copy made under the lock, since a later registration may move the stored strings.
std::string ClipboardFormatName(UINT format)
{
    // Must come before the subtraction below, which would wrap to a huge value for a smaller
    // number.
    if (format < kFirstRegisteredFormat)
        return {};
    std::lock_guard<std::mutex> guard(g_formatsLock);
    const auto& names = Names();
    const size_t index = format - kFirstRegisteredFormat;
    return index < names.size() ? names[index] : std::string();
}

// Returns the units written without the terminator; an unknown format gives 0 and an empty buffer.
int GetClipboardFormatNameW(UINT format, LPWSTR buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    const std::u16string name = plat::TextCodec::Utf8ToUtf16(ClipboardFormatName(format));
    const size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
    name.copy(buffer, n);
    buffer[n] = 0;
    return static_cast<int>(n);
}
