// Small text helpers every layer shares: printf into a string, trims that each name the characters
// they take off, and case-insensitive comparison of ASCII names (header names, INI keys, setting
// names, field names in logs). Stateless; any thread may call them; nothing depends on the locale.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace plat {

// printf-style formatting into a string of whatever length the result needs ("" when it fails).
// StrFormatV uses args up; the caller still ends them.
std::string StrFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string StrFormatV(const char* format, va_list args);

// Trims. Each takes off, at both ends unless its name says otherwise, the characters its comment
// names and returns a view into text, so text must outlive the view.
// Blanks and tabs.
std::string_view TrimBlanks(std::string_view text);
// Blanks, tabs, carriage returns and line feeds.
std::string_view TrimBlanksAndLineEnds(std::string_view text);
// Blanks, tabs, carriage returns, vertical tabs and form feeds: white space within one line, where a
// line feed has ended the line already.
std::string_view TrimLineSpace(std::string_view text);
// Blanks only.
std::string_view TrimSpaces(std::string_view text);
// Blanks at the end only.
std::string_view TrimTrailingSpaces(std::string_view text);

// Comparisons that ignore the case of ASCII letters; every other byte compares as it is.
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
bool EndsWithNoCase(std::string_view text, std::string_view suffix);

// The longest file name, in bytes, that the usual Linux file systems take.
inline constexpr size_t kNameMaxBytes = 255;
// stem + tail in at most maxBytes bytes. The tail (a marker, an extension, an ending) is kept whole;
// a stem too long is cut at a UTF-8 character boundary and ends in "~" and eight hex digits of a hash
// of the whole stem, so that long names sharing their beginning stay apart. A stem that fits is kept.
std::string FitName(const std::string& stem, const std::string& tail, size_t maxBytes = kNameMaxBytes);

} // namespace plat
