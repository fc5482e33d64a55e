// The contact cache's reader (ContactCache.h).
#include "ContactCache.h"

#include "CFileLogger.h"
#include "ValueFillers.h"

#include "inc/server/src/AdressOPRecords.h"
#include "platform/core/Folders.h"
#include "platform/core/PlainName.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace mossel {

namespace {

// Turns an account name into the list of contacts cached for it on disk. ReadContactCache builds
// the path, opens the file under a shared lock, copies the whole text into memory, gives the lock
// back and only then parses. The parser cuts the text into lines, each line into fields and list
// fields into elements, all as views into that text, and copies the values into the records last.
// No state is kept between calls; what they share is the file and its lock.
constexpr size_t kFields = 17;
// The writer holds its lock only while it writes one file of contacts; ten tries 800 ms apart outlast
// any such write, and a reader never hangs on a lock that is not let go.
constexpr int kLockTries = 10;

// Gives 0 to 15, so 'b' is 11, and -1 for any other character, which Decoded takes as a broken
// escape.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "%" and two hexadecimal digits stand for that byte; any other "%" empties the whole text.
std::string Decoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // The bounds are tested before each digit, so a text ending in "%4" gives low = -1 and is
        // emptied instead of being read past its end.
        const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0)
            return {};
        // "%41" gives 4 * 16 + 1 = 65, the letter A. One escape is one byte, so a character of
        // several bytes is put together from several escapes.
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// The elements of a list field; the last one counts also without its ",", empty ones are skipped.
std::vector<std::string_view> Elements(std::string_view field)
{
    // "a,,b" gives a and b. The elements are views into the field, so the text behind it must
    // outlive them.
    std::vector<std::string_view> out;
    while (!field.empty()) {
        const size_t comma = field.find(',');
        const std::string_view element = field.substr(0, comma);
        if (!element.empty())
            out.push_back(element);
        if (comma == std::string_view::npos)
            break;
        field.remove_prefix(comma + 1);
    }
    return out;
}

// The field is split before anything is decoded, so an element's own comma, written "%2C", does
// not divide it. An element that fails to decode still takes its place in the list as an empty
// text.
std::vector<std::string> ListOfTexts(std::string_view field, bool decode)
{
    std::vector<std::string> out;
    for (const std::string_view element : Elements(field))
        out.push_back(decode ? Decoded(element) : std::string(element));
    return out;
}

// On false the text may hold part of the file; the caller drops it and reports Unreadable.
bool ReadAll(int fd, std::string& text)
{
    std::array<char, 65536> buffer;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n == 0)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        text.append(buffer.data(), static_cast<size_t>(n));
    }
}

// The file opened and share-locked, -1 with the reason when it cannot be. A file the writer replaced
// while this reader waited is opened again, so the reader sees the newest whole file.
int OpenLocked(const std::string& path, std::chrono::milliseconds pause, ECacheRead& failure)
{
    // The first try has no pause before it, so ten tries wait at most nine pauses, 7.2 s at 800
    // ms. A file replaced in the meantime uses up a try as well.
    for (int attempt = 0; attempt < kLockTries; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(pause);
        // With O_CREAT a missing file is made, so ENOENT here means that a folder of the path is
        // missing, which waiting would not cure.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            failure = errno == ENOENT ? ECacheRead::NoFolder : ECacheRead::Unreadable;
            return -1;
        }
        if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
            ::close(fd);
            if (errno != EWOULDBLOCK && errno != EINTR) {
                failure = ECacheRead::Unreadable;
                return -1;
            }
            if (attempt == 0)
                MOSSEL_LOG_NAMED("CXContact::listContactOrTypeByUserId", Info,
                                 "contact_cache.ini is being written, trying again");
            continue;
        }
        struct stat opened
        {
        };
        struct stat named
        {
        };
        // The lock belongs to the opened file, not to its name. After a rename over the path the
        // descriptor still refers to the old file, so device and inode of both are compared, and
        // only a match is returned with the lock held.
        if (::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 && opened.st_ino == named.st_ino &&
            opened.st_dev == named.st_dev)
            return fd;
        ::close(fd); // replaced meanwhile: take the new file
    }
    failure = ECacheRead::Locked;
    return -1;
}

} // namespace

tagItemInfo ParseContactCacheLine(std::string_view line)
{
    // Fields not reached stay empty views. "7;3;Ann" fills the first two with 7 and 3 and drops
    // Ann, which has no ";" after it; text behind the seventeenth ";" is ignored.
    std::array<std::string_view, kFields> fields{};
    for (size_t k = 0; k < kFields; ++k) {
        const size_t end = line.find(';');
        if (end == std::string_view::npos)
            break;
        fields[k] = line.substr(0, end);
        line.remove_prefix(end + 1);
    }
    tagItemInfo item;
    // The order of the indexes is the file's format and must match what the writer puts out. The
    // contact id and the mobile numbers are taken as they stand, without decoding.
    item.contactId = std::string(fields[0]);
    item.number = TextToLong(std::string(fields[1]));
    item.name = Decoded(fields[2]);
    item.szNameSpell = Decoded(fields[3]);
    item.contactTime = Decoded(fields[4]);
    for (const std::string_view group : Elements(fields[5]))
        item.groups.push_back(TextToLong(std::string(group)));
    item.createTime = Decoded(fields[6]);
    item.email = ListOfTexts(fields[7], true);
    item.blackFlag = Decoded(fields[8]);
    item.commonlyFlag = Decoded(fields[9]);
    item.twowayFlag = Decoded(fields[10]);
    item.dataFromFlag = Decoded(fields[11]);
    item.syncMobileFlag = Decoded(fields[12]);
    item.mobile = ListOfTexts(fields[13], false);
    item.note = ListOfTexts(fields[14], true);
    item.etag = Decoded(fields[15]);
    item.updateTime = Decoded(fields[16]);
    return item;
}

std::vector<tagItemInfo> ParseContactCache(std::string_view text)
{
    std::vector<tagItemInfo> contacts;
    // A line end at the very end of the text adds no contact, while an empty line between others
    // gives one with empty fields, so positions in the result follow the lines.
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        contacts.push_back(ParseContactCacheLine(line));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return contacts;
}

std::string ContactCachePath(const std::string& account)
{
    const std::string documents = plat::Folders::DocumentsDir();
    struct stat info
    {
    };
    // The account becomes a folder name in the path, so it is checked before it is joined. The
    // documents folder must exist already; otherwise making Tansy could create it along the way.
    if (!plat::IsPlainName(account) || documents.empty() || ::stat(documents.c_str(), &info) != 0 ||
        !S_ISDIR(info.st_mode))
        return {};
    const std::string tansy = plat::Folders::Join(documents, "Tansy");
    if (!plat::Folders::MakeDirs(tansy))
        return {};
    return plat::Folders::Join(plat::Folders::Join(tansy, account), "contact_cache.ini");
}

ECacheRead ReadContactCache(const std::string& account, std::vector<tagItemInfo>& contacts,
                            std::chrono::milliseconds lockPause)
{
    // Cleared first, so that every failure leaves the caller an empty list and not the contacts of
    // an earlier call.
    contacts.clear();
    const std::string path = ContactCachePath(account);
    if (path.empty())
        return ECacheRead::NoFolder;
    ECacheRead failure = ECacheRead::Unreadable;
    const int fd = OpenLocked(path, lockPause, failure);
    if (fd < 0)
        return failure;
    std::string text;
    const bool read = ReadAll(fd, text);
    ::close(fd);
    if (!read)
        return ECacheRead::Unreadable;
    // Parsing works on the copy in memory after the descriptor is closed, so a long list does not
    // keep the writer waiting for the lock.
    contacts = ParseContactCache(text);
    return ECacheRead::Read;
}

} // namespace mossel
