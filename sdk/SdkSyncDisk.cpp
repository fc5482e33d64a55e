// The sync engine's exports over the cloud disk: a file's stored versions (list, restore, delete),
// virtual folders, the folders' changes since a sync token, and the sync-disk transfers that carry a
// changed file as a delta.
//
//   versions, virtual folders:  register cb (2007, 2008, 5010) ─► Op(…, cb, async, user) ─► sent
//   SyncDirFileInfo (form C):   record keyed by cb ─► register 5009 ─► CICatalog re-initialised with the
//                               current session (the safe box's session id too) ─► Op(…, record, true)
//   transfers (form D):         Op(…, cb, blocking, user) ─► cb(result, record) on the caller's thread;
//                               the servlets first bind cb to 7005 / 7006, though no reply reaches the
//                               dispatcher on this road
//
// A transfer calls its callback with the reply before it returns: without a callback there is nobody to
// hand the reply to, so the export refuses with -1 and sends nothing.
#include "sdk/KestrelSdk.h"

#include "sdk/SdkFrame.h"
#include "sdk/SdkSession.h"
#include "service/Log.h"

namespace {

// Form D: transfer(callback as the transfer class's type), or -1 without a callback.
template <class Callback, class Transfer>
int Blocking(const CSdkFrame& frame, void* callback, Transfer transfer)
{
    if (!callback) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, frame.Name(), "no callback: nothing sent");
        return -1;
    }
    return transfer(CSdkFrame::As<Callback>(callback));
}

} // namespace

int GetFileVerInfo(const tagGetContentInfoParam& param, void* callback, void* user)
{
    KSDK_FRAME("GetFileVerInfo");
    return frame.Run(-1, [&] {
        CSdkFrame::Register(callback, EN_CONTENT_GET_FILE_VERSION_INFO);
        std::vector<tagGetContentInfoRet> unused; // the completion reads the list into its own
        return CIContent::getFileVerInfo(param, unused,
                                         CSdkFrame::As<CIContent::FileVerInfoCallback>(callback), true, user);
    });
}

int MgtVirDirInfo(MgtVirDirInfoReq req, void* callback, void* user)
{
    KSDK_FRAME("MgtVirDirInfo");
    return frame.Run(-1, [&] {
        CSdkFrame::Register(callback, EN_CATALOG_VIRDIRINFO);
        return CICatalog::mgtVirDirInfo(req, CSdkFrame::As<CICatalog::MgtVirDirInfoCallback>(callback), true,
                                        user);
    });
}

int SyncMgtVirDirInfo(const MgtVirDirInfoReq& req, MgtVirDirInfoRsp& rsp)
{
    KSDK_FRAME("SyncMgtVirDirInfo");
    return frame.Run(-1, [&] { return CICatalog::SyncMgtVirDirInfo(req, rsp); });
}

int MgtFileVersionInfo(const tagMgtFileVersionParam& param, void* callback, void* user)
{
    KSDK_FRAME("MgtFileVersionInfo");
    return frame.Run(-1, [&] {
        CSdkFrame::Register(callback, EN_CONTENT_MGT_FILE_VERSION_INFO);
        return CIContent::mgtFileVerInfo(param, CSdkFrame::As<CIContent::MgtFileVerCallback>(callback), true,
                                         user);
    });
}

int SyncDirFileInfo(const tagSyncDirFileInfoParam& param, void* callback, void* user)
{
    KSDK_FRAME("SyncDirFileInfo");
    return frame.Run(-1, [&] {
        return CSdkFrame::SendKeyed<tagSyncDirFileInfoRet>(
            callback, EN_CATALOG_SYNC_INFO, CSdkSession::ReinitCatalog,
            [&](tagSyncDirFileInfoRet& ret) { return CICatalog::syncDirFileInfo(param, ret, true, user); });
    });
}

int SyncUploadFile(const SyncUploadFileParam& param, void* callback, void* user)
{
    KSDK_FRAME("SyncUploadFile");
    return frame.Run(-1, [&] {
        return Blocking<CIUploadAndDownload::SyncFileCallback>(frame, callback, [&](auto typed) {
            SyncUploadFileParam request = param; // the transfer class takes a writable record
            return CIUploadAndDownload::syncUploadFile(request, typed, false, user);
        });
    });
}

int SyncDownloadFile(const SyncDownloadFilePara& param, void* callback, void* user)
{
    KSDK_FRAME("SyncDownloadFile");
    return frame.Run(-1, [&] {
        return Blocking<CIUploadAndDownload::SyncFileCallback>(frame, callback, [&](auto typed) {
            SyncDownloadFilePara request = param; // likewise
            return CIUploadAndDownload::syncDownloadFile(request, typed, false, user);
        });
    });
}

int SyncUploadServlet(const SyncUploadServletPara& param, void* callback, void* user)
{
    KSDK_FRAME("SyncUploadServlet");
    return frame.Run(-1, [&] {
        return Blocking<CIUploadAndDownload::SyncUploadServletCallback>(frame, callback, [&](auto typed) {
            CSdkFrame::Register(callback, EN_SYNC_UPLOAD_SERVLET);
            return CIUploadAndDownload::SyncUploadServlet(param, typed, false, user);
        });
    });
}

int SyncDownloadServlet(const SyncDownloadServletPara& param, void* callback, void* user)
{
    KSDK_FRAME("SyncDownloadServlet");
    return frame.Run(-1, [&] {
        return Blocking<CIUploadAndDownload::SyncDownloadServletCallback>(frame, callback, [&](auto typed) {
            CSdkFrame::Register(callback, EN_SYNC_DOWNLOAD_SERVLET);
            return CIUploadAndDownload::SyncDownloadServlet(param, typed, false, user);
        });
    });
}
