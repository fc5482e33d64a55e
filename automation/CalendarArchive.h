// The calendar archive reader behind proxy message 1064: the user's calendar arrives as a zip archive
// in the account's cache folder (XUser.h); its first entry, whatever its name, is the calendar
// document, which the page gets as text and parses itself.
//
//   archive ─minizip─► <archive's folder>/eventsList.xml ─4096-byte pieces─► UTF-8 ─► UTF-16 ─► page
//
// The archive is outside input (the server's, or a file in the cache). The entry's name is never used
// as a path, the document is bounded (kMaxCalendarBytes) while it is inflated, and it is put in place
// only once it is whole and its CRC holds, so a bad archive leaves no half document.
#pragma once

#include <cstdint>
#include <string>

namespace mossel {

// 64 MiB: far above any calendar, far below what a packed bomb could make the page hold.
inline constexpr uint64_t kMaxCalendarBytes = 64ull * 1024 * 1024;

struct CalendarText
{
    int result = -1; // 0: the document was read; -1: no document (the text is then empty)
    std::u16string text;
};

// The page's (result, text) for a download that ended with code and left its archive at archivePath
// (a native path): -1 and no text when code is not 0, when the archive cannot be opened, when its first
// entry cannot be extracted whole within maxBytes, or when the document cannot be read back.
CalendarText ReadCalendarArchive(int code, const std::string& archivePath,
                                 uint64_t maxBytes = kMaxCalendarBytes);

// Where the document goes: the archive's folder (a path without '/' is taken whole as the folder)
// and "eventsList.xml".
std::string CalendarDocumentPath(const std::string& archivePath);

} // namespace mossel
