/*
 * Writes records as lines into a trace file, splits it by size and deletes expired files. Expand
 * formats both the file name, through ResolvePath, and the head of each line. Open removes old
 * files and opens the file; Write then appends and moves on to the names PartPath gives once a
 * file is full. NamePieces and MatchPieces read the same patterns in reverse to recognise files
 * made earlier, so a change to the fields in Expand must be made in NamePieces too. A null m_file
 * means closed, and Write and Flush then do nothing.
 */
#include "Logger/writer/TraceFile.h"

#include "Logger/StagingConfig.h"
#include "platform/core/Folders.h"

#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <string_view>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace XLOGGER {

namespace {

// 64 bits wide, so that multiplying by fileSizeMb is done in 64 bits as well.
constexpr int64_t kMegabyte = 1024 * 1024;

// Width is a minimum: 42 with width 5 gives "00042" or, without zeroPad, three blanks and "42".
// Width 0 adds no padding.
void AppendNumber(std::string& out, unsigned long value, int width, bool zeroPad)
{
    char buf[32];
    snprintf(buf, sizeof(buf), zeroPad ? "%0*lu" : "%*lu", width, value);
    out += buf;
}

// One piece of a file name pattern: a literal text, or a field that Expand writes as digits (at least
// minDigits, at most maxDigits; a number padded with blanks may hold them too).
struct tagNamePiece
{
    std::string literal;
    int minDigits = 0;
    // 0 marks a literal piece; a field has at least 1 here.
    int maxDigits = 0;
    bool blanks = false;
};

// The pieces of a FileName pattern, read as Expand reads it.
std::vector<tagNamePiece> NamePieces(std::string_view format)
{
    std::vector<tagNamePiece> pieces;
    // Joins neighbouring text into one piece and starts a new one only at the beginning or after a
    // field.
    const auto literal = [&pieces](std::string_view text) {
        if (pieces.empty() || pieces.back().maxDigits != 0)
            pieces.emplace_back();
        pieces.back().literal.append(text);
    };
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            literal(format.substr(i, 1));
            continue;
        }
        size_t j = i + 1;
        const bool zeroPad = format[j] == '0';
        int width = 0;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9')
            width = std::min(width * 10 + (format[j++] - '0'), 64);
        if (j >= format.size()) {
            literal(format.substr(i));
            break;
        }
        // The width Expand gives each field, and the most digits its value has.
        int least = 0;
        int most = 0;
        switch (format[j]) {
        case 'Y':
            // Without a width the field takes its usual length, so "%Y" must match exactly four
            // digits; "%6Y" is padded to six and must match six.
            least = width ? width : 4, most = 4;
            break;
        case 'm':
        case 'd':
        case 'H':
        case 'M':
        case 'S':
            least = width ? width : 2, most = 2;
            break;
        case 'N':
            least = width ? width : 3, most = 3;
            break;
        case 'P':
        case 'T':
            // A 32-bit id has at most ten digits (4294967295). "%P" thus matches 1 to 10
            // characters and "%8P" 8 to 10.
            least = std::max(width, 1), most = 10;
            break;
        case '%':
            literal("%");
            i = j;
            continue;
        default:
            literal(format.substr(i, j - i + 1));
            i = j;
            continue;
        }
        tagNamePiece field;
        field.minDigits = least;
        field.maxDigits = std::max(least, most);
        // Only the two ids can be padded with blanks; Expand fills the time fields with zeros
        // whatever the pattern says.
        field.blanks = (format[j] == 'P' || format[j] == 'T') && width > 0 && !zeroPad;
        pieces.push_back(field);
        i = j;
    }
    return pieces;
}

// Tries each allowed length of a field, shortest first, and backs up when the rest does not fit.
// For "%P%H" and "12317", one digit leaves "2317" and two leave "317", both too long for the hour;
// three leave "17", which matches.
bool MatchPieces(const std::vector<tagNamePiece>& pieces, size_t index, std::string_view name)
{
    // The name must be used up together with the pieces, so trailing characters make it fail.
    if (index == pieces.size())
        return name.empty();
    const tagNamePiece& piece = pieces[index];
    if (piece.maxDigits == 0)
        return name.substr(0, piece.literal.size()) == piece.literal &&
               MatchPieces(pieces, index + 1, name.substr(piece.literal.size()));
    for (int n = 1; n <= piece.maxDigits && static_cast<size_t>(n) <= name.size(); ++n) {
        const char c = name[n - 1];
        // Longer tries would contain this character too, so the search ends here.
        if (!((c >= '0' && c <= '9') || (piece.blanks && c == ' ')))
            return false;
        if (n >= piece.minDigits && MatchPieces(pieces, index + 1, name.substr(n)))
            return true;
    }
    return false;
}

// Whether name is one of the files a FileName pattern makes: its expansion at any date, or one of that
// file's continuations ("_1", "_2", ... before the extension, as PartPath names them).
bool IsOwnFile(const std::string& fileName, const std::string& name)
{
    // Without a slash rfind gives npos, and adding 1 wraps it to 0, which keeps the whole name.
    const std::string_view pattern = std::string_view(fileName).substr(fileName.rfind('/') + 1);
    // The extension is split off because a part number goes in front of it. For "app %P.txt" the
    // pieces accept "app 731.txt" and "app 731_2.txt" but not "app x.txt".
    const size_t dot = pattern.rfind('.');
    const std::string_view stem = pattern.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? std::string_view() : pattern.substr(dot);
    std::vector<tagNamePiece> pieces = NamePieces(stem);
    const std::vector<tagNamePiece> tail = NamePieces(ext);
    std::vector<tagNamePiece> whole = pieces;
    whole.insert(whole.end(), tail.begin(), tail.end());
    if (MatchPieces(whole, 0, name))
        return true;
    tagNamePiece part;
    part.minDigits = 1;
    part.maxDigits = 10;
    pieces.push_back(tagNamePiece{"_"});
    pieces.push_back(part);
    pieces.insert(pieces.end(), tail.begin(), tail.end());
    return MatchPieces(pieces, 0, name);
}

} // namespace

tagTraceOptions CTraceFile::ReadOptions(const std::string& configFile, const std::string& section)
{
    tagTraceOptions options;
    if (configFile.empty())
        return options;
    for (const auto& [key, value] : CStagingConfig::ReadSection(configFile, section)) {
        // An empty value leaves the default in place. Keys match in any case, and a number that is
        // negative or unreadable becomes 0, which switches off deletion (BackupDays) or splitting
        // (FileSize).
        if (value.empty())
            continue;
        if (strcasecmp(key.c_str(), "FileName") == 0)
            options.fileName = value;
        else if (strcasecmp(key.c_str(), "LogFormat") == 0)
            options.logFormat = value;
        else if (strcasecmp(key.c_str(), "BackupDays") == 0)
            options.backupDays = std::max(0, std::atoi(value.c_str()));
        else if (strcasecmp(key.c_str(), "FileSize") == 0)
            options.fileSizeMb = std::max(0, std::atoi(value.c_str()));
    }
    return options;
}

// Copies text and replaces each "%[0][width]letter". With 7 milliseconds "%N" gives "007"; with
// process id 42 "%5P" pads with blanks and "%05P" with zeros. A field it does not know, a lone "%"
// at the end and a width without a letter stay as written.
std::string CTraceFile::Expand(std::string_view format, const tagXLogRecordHead& head)
{
    std::string out;
    out.reserve(format.size() + 16);
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        size_t j = i + 1;
        const bool zeroPad = format[j] == '0';
        int width = 0;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9')
            width = std::min(width * 10 + (format[j++] - '0'), 64); // a width beyond any field is nonsense
        if (j >= format.size()) {
            out.append(format.substr(i));
            break;
        }
        const tagXLogTime& t = head.time;
        switch (format[j]) {
        case 'Y':
            AppendNumber(out, t.wYear, width ? width : 4, true);
            break;
        case 'm':
            AppendNumber(out, t.wMonth, width ? width : 2, true);
            break;
        case 'd':
            AppendNumber(out, t.wDay, width ? width : 2, true);
            break;
        case 'H':
            AppendNumber(out, t.wHour, width ? width : 2, true);
            break;
        case 'M':
            AppendNumber(out, t.wMinute, width ? width : 2, true);
            break;
        case 'S':
            AppendNumber(out, t.wSecond, width ? width : 2, true);
            break;
        case 'N':
            AppendNumber(out, t.wMilliseconds, width ? width : 3, true);
            break;
        case 'P':
            AppendNumber(out, head.processId, width, zeroPad);
            break;
        case 'T':
            AppendNumber(out, head.threadId, width, zeroPad);
            break;
        case '%':
            out += '%';
            break;
        default:
            out.append(format.substr(i, j - i + 1));
            break; // not ours: kept as written
        }
        // Continues after the field's letter; the loop's own increment steps past it.
        i = j;
    }
    return out;
}

std::string CTraceFile::ResolvePath(const std::string& fileName, const tagXLogTime& now)
{
    // The ids stay 0, so "%P" in a file name becomes "0" for every caller. The path then depends
    // only on the pattern and the time, and clients of different processes can reach the same
    // file.
    tagXLogRecordHead head{};
    head.time = now;
    const std::string name = Expand(fileName, head);
    if (!name.empty() && name[0] == '/')
        return name;
    return plat::Folders::Join(plat::Folders::Join(plat::Folders::DocumentsDir(), "Tansy/log/xlog"), name);
}

std::string CTraceFile::PartPath(int part) const
{
    if (part == 0)
        return m_path;
    // "name 1212175.txt" continues as "name 1212175_1.txt", "..._2.txt" and so on.
    const size_t slash = m_path.rfind('/');
    const size_t dot = m_path.rfind('.');
    // A dot counts only in the last path component: "/a.b/log" has no extension, and its part 1 is
    // "/a.b/log_1".
    const size_t at =
        (dot == std::string::npos || (slash != std::string::npos && dot < slash)) ? m_path.size() : dot;
    return m_path.substr(0, at) + "_" + std::to_string(part) + m_path.substr(at);
}

bool CTraceFile::OpenFile(const std::string& path)
{
    // Append mode keeps what an earlier run wrote under the same name.
    m_file = fopen(path.c_str(), "ab");
    if (!m_file)
        return false;
    m_current = path;
    struct stat st
    {
    };
    // Takes in the bytes already there, so the size limit covers the whole file and not just this
    // run.
    m_size = stat(path.c_str(), &st) == 0 ? st.st_size : 0;
    return true;
}

bool CTraceFile::Open(const std::string& path, const tagTraceOptions& options)
{
    // Lets the object be opened again: the previous file is closed and the part number starts
    // over.
    Close();
    m_options = options;
    m_path = path;
    m_part = 0;
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0)
        plat::Folders::MakeDirs(path.substr(0, slash), 0700);
    // Has to come before OpenFile. Opening for append does not renew the modification time, so an
    // expired file of the same name would be deleted while open, and its records would be lost
    // with it.
    RemoveOldFiles();
    return OpenFile(path);
}

void CTraceFile::RemoveOldFiles() const
{
    if (m_options.backupDays <= 0)
        return;
    const size_t slash = m_path.rfind('/');
    if (slash == std::string::npos)
        return;
    const std::string folder = m_path.substr(0, slash);
    // A day is 86400 seconds; with backupDays 7, files last modified more than 604800 seconds ago
    // are removed.
    const time_t limit = time(nullptr) - static_cast<time_t>(m_options.backupDays) * 86400;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    // Only the files this FileName makes: the folder may hold other files (another program's logs,
    // anything a user keeps there) that merely share an extension, or none.
    const std::string own = m_options.fileName.empty() ? m_path.substr(slash + 1) : m_options.fileName;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // Matches against the pattern, not today's name, because earlier runs expanded it with
        // other times.
        if (!IsOwnFile(own, name))
            continue;
        const std::string full = folder + "/" + name;
        struct stat st
        {
        };
        // lstat looks at the entry itself, so a symbolic link is not a regular file here and
        // stays, as do folders.
        if (lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_mtime < limit)
            std::remove(full.c_str());
    }
    closedir(dir);
}

void CTraceFile::Write(const tagXLogRecordHead& head, std::string_view text)
{
    if (!m_file)
        return;
    // Checked before the write, so lines are never divided and a file may pass the limit by part
    // of its last line. A fileSizeMb of 2 moves on once 2097152 bytes are reached.
    if (m_options.fileSizeMb > 0 && m_size >= m_options.fileSizeMb * kMegabyte) {
        fclose(m_file);
        m_file = nullptr;
        // Continue in the first continuation that is not full yet (another run may have made some).
        while (!m_file) {
            // m_part is kept between calls, so the search goes on from the current part and does
            // not return to earlier ones.
            ++m_part;
            const std::string next = PartPath(m_part);
            struct stat st
            {
            };
            if (stat(next.c_str(), &st) == 0 && st.st_size >= m_options.fileSizeMb * kMegabyte)
                continue;
            // If this fails, m_file stays null and later records are dropped until Open is called
            // again.
            if (!OpenFile(next))
                return;
        }
    }
    std::string line = Expand(m_options.logFormat, head);
    // An empty LogFormat writes the text alone, without a leading blank.
    if (!line.empty())
        line += ' ';
    line.append(text);
    line += '\n';
    // Adds up what fwrite accepted, which saves a stat for each record; the bytes may stay in the
    // stdio buffer until Flush or Close.
    m_size += static_cast<int64_t>(fwrite(line.data(), 1, line.size(), m_file));
}

void CTraceFile::Flush()
{
    if (m_file)
        fflush(m_file);
}

void CTraceFile::Close()
{
    if (m_file)
        fclose(m_file);
    // Reset so that a second Close does not close the same stream twice.
    m_file = nullptr;
}

} // namespace XLOGGER
