// Small text helpers shared by every layer (see TextUtil.h).
#include "platform/core/TextUtil.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace plat {

namespace {

// Returns an empty view when text holds nothing but characters of set. Otherwise find_last_not_of
// is sure to find something: "  ab " has first 2 and last 3, hence length 2.
std::string_view Trim(std::string_view text, std::string_view set)
{
    const size_t first = text.find_first_not_of(set);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(set) - first + 1);
}

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::string StrFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string out = StrFormatV(format, args);
    va_end(args);
    return out;
}

std::string StrFormatV(const char* format, va_list args)
{
    va_list again;
    // The measuring pass uses up args, so the writing pass needs its own copy, taken beforehand.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    std::string out;
    if (length > 0) {
        // vsnprintf also writes a terminating zero within the size it is given: for "42" the
        // string grows to 3 and is then cut back to 2. Without the extra byte the last character
        // would be lost.
        out.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(out.data(), out.size(), format, again);
        out.resize(static_cast<size_t>(length));
    }
    va_end(again);
    return out;
}

std::string_view TrimBlanks(std::string_view text)
{
    return Trim(text, " \t");
}

std::string_view TrimBlanksAndLineEnds(std::string_view text)
{
    return Trim(text, " \t\r\n");
}

std::string_view TrimLineSpace(std::string_view text)
{
    return Trim(text, " \t\r\v\f");
}

std::string_view TrimSpaces(std::string_view text)
{
    return Trim(text, " ");
}

std::string_view TrimTrailingSpaces(std::string_view text)
{
    const size_t last = text.find_last_not_of(' ');
    // When only spaces are found, npos must become length 0, or the whole text would be kept.
    return text.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix)
{
    // The size test comes first because the subtraction would wrap round for a suffix longer than
    // the text.
    return text.size() >= suffix.size() && EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

std::string FitName(const std::string& stem, const std::string& tail, size_t maxBytes)
{
    if (stem.size() + tail.size() <= maxBytes)
        return stem + tail;
    // 32-bit FNV-1a over every byte of the stem, including the part cut off below; unsigned
    // multiplication wraps as the hash intends.
    uint32_t hash = 2166136261u;
    for (const char c : stem) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    const std::string mark = StrFormat("~%08x", static_cast<unsigned>(hash));
    // The mark takes nine bytes, so maxBytes 255 with a four-byte tail leaves 242 for the stem.
    // Comparing before subtracting keeps size_t from wrapping.
    const size_t room = maxBytes > tail.size() + mark.size() ? maxBytes - tail.size() - mark.size() : 0;
    size_t cut = std::min(room, stem.size());
    // Never half a character: back off over continuation bytes to the start of the one cut through.
    while (cut > 0 && cut < stem.size() && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80)
        --cut;
    return stem.substr(0, cut) + mark + tail;
}

} // namespace plat
