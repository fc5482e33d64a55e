// The calendar archive's download and cache (XUser.h).
#include "XUser.h"

#include "ResultDelivery.h"
#include "ScriptArgs.h"

#include "inc/server/src/DownloadRecords.h"
#include "platform/core/Folders.h"
#include "platform/core/PlainName.h"
#include "platform/core/TextCodec.h"
#include "sdk/KestrelSdk.h"

#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

constexpr const char* kArchiveName = "calendar.zip";
// Matched case-sensitively by checkCalendarUpdate; kArchiveName does not fit it, so a plain
// readCalendarRaw download is neither counted nor deleted there.
constexpr const char* kArchivePattern = "eventsList*.Nimbra";

std::string CacheRoot()
{
    return plat::Folders::Join(plat::Folders::TempDir(), "Nimbra");
}

// The account's cache folder, or "" for an account that is not one plain folder name.
std::string CacheFolder(BSTR account)
{
    const std::string name = plat::TextCodec::AnsiToUtf8(mossel::AnsiText(account));
    if (!plat::IsPlainName(name))
        return {};
    return plat::Folders::Join(CacheRoot(), name);
}

bool IsFolder(const std::string& path)
{
    struct stat st
    {
    };
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The last path component of a name the page chose ('/' and '\' both separate); "" when that is no
// plain file name.
std::string LastComponent(const std::string& name)
{
    // Cutting after the last separator of either kind keeps the page's name inside the cache
    // folder: "../a\eventsList1.Nimbra" gives "eventsList1.Nimbra".
    const size_t slash = name.find_last_of("/\\");
    std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    return plat::IsPlainName(last) ? last : std::string();
}

} // namespace

// Shared by both read methods. The start result goes to retVal, and ReadCalendarRawCallback takes
// the SDK's later answer; an empty fileName, as LastComponent gives for a refused name, ends in -1
// without a request.
HRESULT CXUser::Download(BSTR account, BSTR contentID, const std::string& fileName, LONG* retVal)
{
    const std::string folder = CacheFolder(account);
    // The root is made before the account's folder, which lies inside it.
    if (folder.empty() || fileName.empty() || !plat::Folders::MakePrivateDir(CacheRoot()) ||
        !plat::Folders::MakePrivateDir(folder))
        return mossel::GiveNumber(retVal, -1);
    const std::string local = plat::Folders::Join(folder, fileName);
    // The typed pointer lets the compiler check the callback's signature, which the cast to void*
    // below would hide.
    void (*routine)(int, const tagDownloadFileExRet&) = &mossel::ReadCalendarRawCallback;
    return mossel::GiveNumber(retVal, ::downloadFileEx(mossel::AnsiText(account).c_str(),
                                                       mossel::AnsiText(contentID).c_str(), "", local.c_str(),
                                                       reinterpret_cast<void*>(routine)));
}

HRESULT CXUser::readCalendarRaw(BSTR account, BSTR contentID, LONG* retVal)
{
    return Download(account, contentID, kArchiveName, retVal);
}

HRESULT CXUser::readCalendarRawEx(BSTR account, BSTR contentID, LONG nType, BSTR bstrFileName, LONG* retVal)
{
    if (nType != 0)
        return Download(account, contentID, LastComponent(mossel::PathText(bstrFileName)), retVal);
    // The cache folders are made as for a download, though nothing is written into them.
    const std::string folder = CacheFolder(account);
    if (folder.empty() || !plat::Folders::MakePrivateDir(CacheRoot()) ||
        !plat::Folders::MakePrivateDir(folder))
        return mossel::GiveNumber(retVal, -1);
    // With nType 0 nothing is downloaded: the path last stored by checkCalendarUpdate is delivered
    // through the download's own callback, before this call returns. That check therefore has to
    // come first.
    tagDownloadFileExRet cached;
    cached.localPath = m_calendarPath;
    mossel::ReadCalendarRawCallback(0, cached);
    return mossel::GiveNumber(retVal, 0);
}

// Gives 0 when the wanted archive is cached and 1 when it is not. With eventsList1.Nimbra and
// eventsList2.Nimbra in the folder and the second wanted, m_calendarPath takes the second, the
// first is deleted and retVal is 0.
HRESULT CXUser::checkCalendarUpdate(BSTR account, BSTR bstrPath, LONG* retVal)
{
    const std::string folder = CacheFolder(account);
    // A refused account has an empty folder path, which IsFolder rejects, so it also answers 1.
    if (!IsFolder(CacheRoot()) || !IsFolder(folder))
        return mossel::GiveNumber(retVal, 1);
    const std::string wanted = mossel::PathText(bstrPath);
    std::vector<std::string> archives;
    for (const std::string& name : plat::Folders::Names(folder))
        if (fnmatch(kArchivePattern, name.c_str(), 0) == 0)
            archives.push_back(name);
    if (archives.empty())
        return mossel::GiveNumber(retVal, 1);
    m_calendarPath.clear();
    bool current = false;
    std::vector<std::string> stale;
    for (const std::string& name : archives) {
        const std::string path = plat::Folders::Join(folder, name);
        // A folder of that pattern is neither kept nor deleted.
        if (IsFolder(path))
            continue;
        // The comparison is with bare file names, so a bstrPath that still holds a folder part
        // matches none.
        if (name == wanted) {
            m_calendarPath = path;
            current = true;
        } else {
            stale.push_back(path);
        }
    }
    // A failed unlink is ignored and does not alter the answer.
    for (const std::string& path : stale)
        unlink(path.c_str());
    return mossel::GiveNumber(retVal, current ? 0 : 1);
}
