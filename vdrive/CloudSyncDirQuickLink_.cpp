/*
 * Writes a desktop entry file that links to a local folder or file. CreateQuickLink checks the
 * name, settles the folder, and has DesktopEntry build the text, whose values pass through
 * DesktopEntryValue.
 */
#include "CloudSyncDirQuickLink_.h"

#include "Logger/FuncTrace.h"
#include "platform/core/Folders.h"
#include "platform/core/TextCodec.h"
#include "platform/ini/FileReplace.h"

#include <QString>
#include <QUrl>

#include <sys/stat.h>

namespace {

// A value of a desktop entry: one line, its escapes as the desktop entry format reads them.
std::string DesktopEntryValue(const std::string& text)
{
    // A raw line break in a name would end its line and let the rest be read as another key;
    // escaped, it stays inside the value.
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// stat follows symbolic links, so a link to a folder counts as one.
bool IsLinkFolder(const std::string& path)
{
    struct stat st
    {
    };
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::string CCloudSyncDirQuickLink_::DesktopEntry(const std::string& name, const std::string& target)
{
    const QByteArray url = QUrl::fromLocalFile(QString::fromStdString(target)).toEncoded();
    return "[Desktop Entry]\nVersion=1.0\nType=Link\nName=" + DesktopEntryValue(name) +
           "\nURL=" + DesktopEntryValue(url.toStdString()) + "\nIcon=folder\n";
}

bool CCloudSyncDirQuickLink_::CreateQuickLink(const std::u16string& name, const std::u16string& target,
                                              const std::u16string& folder)
{
    XLOG_FUNC_TRACE("CCloudSyncDirQuickLink_::CreateQuickLink");
    // The test below gives the length 2 because the NUL would otherwise end the literal; a NUL in
    // the name would cut the path short when the file is opened.
    const std::string file = plat::TextCodec::Utf16ToUtf8(name);
    // The name becomes a file name inside the folder: nothing that leads out of it.
    if (file.empty() || file == "." || file == ".." ||
        file.find_first_of(std::string("/\0", 2)) != std::string::npos || target.empty())
        return false;
    std::string dir = plat::TextCodec::Utf16ToUtf8(folder);
    // Only the default, the desktop folder, is created when missing; a folder the caller names
    // must already exist.
    if (dir.empty()) {
        dir = plat::Folders::DesktopDir();
        if (!plat::Folders::MakeDirs(dir, 0755))
            return false;
    }
    if (!IsLinkFolder(dir))
        return false;
    return plat::FileReplace::Write(plat::Folders::Join(dir, file + ".desktop"),
                                    DesktopEntry(file, plat::TextCodec::Utf16ToUtf8(target))) == 0;
}
