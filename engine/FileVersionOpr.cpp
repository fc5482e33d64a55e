// The file-version operations exported for the GUI (FileVersionOpr.h).
#include "engine/FileVersionOpr.h"

#include "Logger/XLog.h"
#include "engine/StringUtil.h"

namespace {

// The cast drops the callback's signature, so from here on the compiler cannot tell whether it
// fits the SDK function it is given to. The typed callback parameter of each method is what keeps
// the two matched; a new method needs its own exact type.
void* AsPointer(auto callback)
{
    return reinterpret_cast<void*>(callback);
}

} // namespace

CFileVersionOpr::CFileVersionOpr()
{
    XLOG_FUNC_TRACE("CFileVersionOpr::CFileVersionOpr");
}

CFileVersionOpr::~CFileVersionOpr()
{
    XLOG_FUNC_TRACE("CFileVersionOpr::~CFileVersionOpr");
}

// A copy takes the sync token along, so SyncDirFileInfo on the copy asks from the same point as on
// the source.
CFileVersionOpr::CFileVersionOpr(const CFileVersionOpr& other) = default;
CFileVersionOpr& CFileVersionOpr::operator=(const CFileVersionOpr& other) = default;

// Neither the object nor a member is handed on, just the plain function pointer; that is why the
// object may be gone when the answer comes. A caller that needs context in its callback must keep
// it elsewhere.
int CFileVersionOpr::GetFileVerInfo(std::u16string account, std::u16string contentId,
                                    FileVerInfoCallback callback)
{
    XLOG_FUNC_TRACE("CFileVersionOpr::GetFileVerInfo");
    tagGetContentInfoParam param;
    param.ownerMSISDN = UnicodeToAnsi(account);
    param.contentID = UnicodeToAnsi(contentId);
    // The leading :: is needed: inside the class the bare name finds this method, which hides the
    // SDK function of the same name.
    return ::GetFileVerInfo(param, AsPointer(callback), nullptr);
}

int CFileVersionOpr::MgtFileVerInfo(std::u16string account, std::u16string opr,
                                    std::vector<tagContentInfo> versions, MgtFileVerCallback callback)
{
    XLOG_FUNC_TRACE("CFileVersionOpr::MgtFileVerInfo");
    tagMgtFileVersionParam param;
    param.account = UnicodeToAnsi(account);
    param.opr = UnicodeToAnsi(opr);
    // The list is this method's own copy, so moving it leaves the caller's vector alone and saves
    // copying the records a second time.
    param.liteFileVerInfoList = std::move(versions);
    return ::MgtFileVersionInfo(param, AsPointer(callback), nullptr);
}

int CFileVersionOpr::SyncDirFileInfo(std::u16string account, std::vector<std::u16string> folderIds,
                                     SyncDirFileInfoCallback callback)
{
    XLOG_FUNC_TRACE("CFileVersionOpr::SyncDirFileInfo");
    tagSyncDirFileInfoParam param;
    param.account = UnicodeToAnsi(account);
    // Ids go out in the order given and are not checked or merged; an empty vector sends an empty
    // catalogIDList.
    for (const std::u16string& id : folderIds)
        param.catalogIDList.push_back(UnicodeToAnsi(id));
    param.syncToken = UnicodeToAnsi(m_strSyncToken);
    return ::SyncDirFileInfo(param, AsPointer(callback), nullptr);
}

int CFileVersionOpr::SyncUploadFileInfo(std::u16string account, std::vector<tagUploadContentInfo> files,
                                        SyncFileCallback callback)
{
    XLOG_FUNC_TRACE("CFileVersionOpr::SyncUploadFileInfo");
    SyncUploadFileParam param;
    param.account = UnicodeToAnsi(account);
    param.uploadFileInfoList = std::move(files);
    param.syncType = 2;
    return ::SyncUploadFile(param, AsPointer(callback), nullptr);
}

int CFileVersionOpr::SyncDownloadFileInfo(std::u16string account, std::vector<std::u16string> contentIds,
                                          SyncFileCallback callback)
{
    XLOG_FUNC_TRACE("CFileVersionOpr::SyncDownloadFileInfo");
    SyncDownloadFilePara param;
    param.account = UnicodeToAnsi(account);
    // Each entry carries just the id, its second field being an empty string. Repeated ids stay,
    // so ids A, B, A make three entries.
    for (const std::u16string& id : contentIds)
        param.downloadFileInfoList.push_back({UnicodeToAnsi(id), std::string()});
    return ::SyncDownloadFile(param, AsPointer(callback), nullptr);
}

int CFileVersionOpr::DownloadFileRequest(std::u16string account, std::u16string contentId,
                                         std::u16string fileVersion, DownloadRequestCallback callback)
{
    XLOG_FUNC_TRACE("CFileVersionOpr::DownloadFileRequest");
    tagDownloadRequestParam param;
    param.MSISDN = UnicodeToAnsi(account);
    param.contentID = UnicodeToAnsi(contentId);
    param.fileVersion = UnicodeToAnsi(fileVersion);
    // Unlike the other SDK calls here, this one takes no user pointer.
    return ::downloadRequest(param, AsPointer(callback));
}
