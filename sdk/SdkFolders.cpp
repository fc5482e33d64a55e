// The folder exports over CICatalog: listings (one page, a whole folder, several levels, the whole tree)
// and the changes (create, delete, copy, move, rename, count). Every export writes the session line
// first; all but ls and AsyncGetRecursiveDisk re-initialise CICatalog with the current session right
// before the call.
//
//   form C (asynchronous):  record keyed by the callback -> register -> re-init -> Op(param, record, true)
//   form B (ls, AsyncGetRecursiveDisk): register -> Op(param, record, callback, user); a null callback
//                                        blocks into the export's own record, which is discarded
//   blocking:               re-init -> Op(param, caller's record, false)
#include "sdk/KestrelSdk.h"

#include "sdk/SdkFrame.h"
#include "sdk/SdkSession.h"
#include "sdk/SystemFolders.h"

#include <cstdlib>

namespace {

// The folder's total as the server reports it; text that is not a number counts as 0.
long long NodeCount(const std::string& text)
{
    return std::strtoll(text.c_str(), nullptr, 10);
}

} // namespace

int getWholeCatalog(const tagGetWholeCatalogParam& param, void* callback, void* user)
{
    KSDK_FRAME("getWholeCatalog");
    return frame.RunInSession(-1, [&] {
        return CSdkFrame::SendKeyed<tagGetWholeCatalogRet>(
            callback, EN_CATALOG_GETWHOLE, CSdkSession::ReinitCatalog,
            [&](tagGetWholeCatalogRet& ret) { return CICatalog::GetWholeCatalog(param, ret, true, user); });
    });
}

int ls(const tagGetDiskParam& param, void* callback, void* user)
{
    KSDK_FRAME("ls");
    return frame.RunInSession(-1, [&] {
        CSdkFrame::Register(callback, EN_CATALOG_LS);
        tagGetDiskRet discarded;
        return CICatalog::GetDisk(param, discarded, CSdkFrame::As<CICatalog::GetDiskCallback>(callback),
                                  user);
    });
}

int SyncLs(const tagGetDiskParam& param, tagGetDiskRet& ret)
{
    KSDK_FRAME("SyncLs");
    return frame.RunInSession(-1, [&] {
        CSdkSession::ReinitCatalog();
        return CICatalog::GetDisk(param, ret, nullptr, nullptr);
    });
}

int SyncLsAll(tagGetDiskParam& param, tagGetDiskRet& ret)
{
    KSDK_FRAME("SyncLsAll");
    constexpr long long kPage = 200;
    return frame.RunInSession(-1, [&] {
        CSdkSession::ReinitCatalog();
        int result = 0;
        // The loop ends after the page whose offset passes the total, as callers have always seen it
        // (450 entries: 1-200, 201-400, 401-600, 601-800); a page past the end is an empty page.
        for (long long offset = 0;; offset += kPage) {
            param.startNumber = std::to_string(offset + 1);
            param.endNumber = std::to_string(offset + kPage);
            result = CICatalog::GetDisk(param, ret, nullptr, nullptr);
            if (result != 0 || offset > NodeCount(ret.nodeCount))
                break;
        }
        CSystemFolders::Arrange(ret.catalogList);
        return result;
    });
}

int SyncGetRecursiveDisk(const tagGetRecursiveDiskParam& param, tagGetRecursiveDiskRet& ret)
{
    KSDK_FRAME("SyncGetRecursiveDisk");
    return frame.RunInSession(-1, [&] {
        CSdkSession::ReinitCatalog();
        return CICatalog::GetRecursiveDisk(param, ret, nullptr, nullptr);
    });
}

int AsyncGetRecursiveDisk(const tagGetRecursiveDiskParam& param, void* callback, void* user)
{
    KSDK_FRAME("AsyncGetRecursiveDisk");
    return frame.RunInSession(-1, [&] {
        CSdkFrame::Register(callback, EN_CATALOG_GETRECURSIVEDISK);
        tagGetRecursiveDiskRet discarded;
        return CICatalog::GetRecursiveDisk(
            param, discarded, CSdkFrame::As<CICatalog::GetRecursiveDiskCallback>(callback), user);
    });
}

int KestrelSdk_mkdir(const tagCreateCatalogParam& param, void* callback)
{
    KSDK_FRAME_DETAIL("mkdir");
    return frame.RunInSession(-1, [&] {
        return CSdkFrame::SendKeyed<tagCreateCatalogRet>(
            callback, EN_CATALOG_MKDIR, CSdkSession::ReinitCatalog,
            [&](tagCreateCatalogRet& ret) { return CICatalog::CreateCatalog(param, ret, true); });
    });
}
// Also exported as "mkdir", the default version of the node: the name a caller looks up (KestrelSdk.h).
__asm__(".symver KestrelSdk_mkdir, mkdir@@KESTRELSDK_1.0");

int SyncMkdir(const tagCreateCatalogParam& param, tagCreateCatalogRet& ret)
{
    KSDK_FRAME_DETAIL("SyncMkdir");
    return frame.RunInSession(-1, [&] {
        CSdkSession::ReinitCatalog();
        return CICatalog::CreateCatalog(param, ret, false);
    });
}

int Remove(const DELCATALOGPARA& param, void* callback)
{
    KSDK_FRAME_DETAIL("Remove");
    return frame.RunInSession(-1, [&] {
        return CSdkFrame::SendKeyed<DELCATALOGRET>(
            callback, EN_CATALOG_REMOVE, CSdkSession::ReinitCatalog,
            [&](DELCATALOGRET& ret) { return CICatalog::delCatalogContent(param, ret, true); });
    });
}

int SyncRemove(const DELCATALOGPARA& param)
{
    KSDK_FRAME_DETAIL("SyncRemove");
    return frame.RunInSession(-1, [&] {
        CSdkSession::ReinitCatalog();
        DELCATALOGRET discarded;
        return CICatalog::delCatalogContent(param, discarded, false);
    });
}

int copy(const tagCopyContentCatalogParam& param, void* callback)
{
    KSDK_FRAME_DETAIL("copy");
    return frame.RunInSession(-1, [&] {
        return CSdkFrame::SendKeyed<tagCopyContentCatalogRet>(
            callback, EN_CATALOG_COPY, CSdkSession::ReinitCatalog,
            [&](tagCopyContentCatalogRet& ret) { return CICatalog::CopyContentCatalog(param, ret, true); });
    });
}

int SyncCopy(const tagCopyContentCatalogParam& param, tagCopyContentCatalogRet& ret)
{
    KSDK_FRAME_DETAIL("SyncCopy");
    return frame.RunInSession(-1, [&] {
        CSdkSession::ReinitCatalog();
        return CICatalog::CopyContentCatalog(param, ret, false);
    });
}

int move(const tagMoveContentCatalogParam& param, void* callback)
{
    KSDK_FRAME_DETAIL("move");
    return frame.RunInSession(-1, [&] {
        return CSdkFrame::SendKeyed<tagMoveContentCatalogRet>(
            callback, EN_CATALOG_MVOE, CSdkSession::ReinitCatalog,
            [&](tagMoveContentCatalogRet& ret) { return CICatalog::MoveContentCatalog(param, ret, true); });
    });
}

int SyncMove(const tagMoveContentCatalogParam& param, tagMoveContentCatalogRet& ret)
{
    KSDK_FRAME_DETAIL("SyncMove");
    return frame.RunInSession(-1, [&] {
        CSdkSession::ReinitCatalog();
        return CICatalog::MoveContentCatalog(param, ret, false);
    });
}

int updateCatalogInfo(const tagUpdateCatalogInfoParam& param, void* callback)
{
    KSDK_FRAME_DETAIL("updateCatalogInfo");
    return frame.RunInSession(-1, [&] {
        return CSdkFrame::SendKeyed<tagUpdateCatalogInfoRet>(
            callback, EN_CATALOG_UPDATE, CSdkSession::ReinitCatalog,
            [&](tagUpdateCatalogInfoRet& ret) { return CICatalog::UpdateCatalogInfo(param, ret, true); });
    });
}

int SyncUpdateCatalogInfo(const tagUpdateCatalogInfoParam& param, tagUpdateCatalogInfoRet& ret)
{
    KSDK_FRAME_DETAIL("SyncUpdateCatalogInfo");
    return frame.RunInSession(-1, [&] {
        CSdkSession::ReinitCatalog();
        return CICatalog::UpdateCatalogInfo(param, ret, false);
    });
}

int creatMultiCatalog(const tagCreatMultiCatalogParam& param, void* callback)
{
    KSDK_FRAME_DETAIL("creatMultiCatalog");
    return frame.RunInSession(-1, [&] {
        return CSdkFrame::SendKeyed<tagCreatMultiCatalogRet>(
            callback, EN_CATALOG_CREATEMULTICATALOG, CSdkSession::ReinitCatalog,
            [&](tagCreatMultiCatalogRet& ret) { return CICatalog::creatMultiCatalog(param, ret, true); });
    });
}

int QryCtnCtlgCount(const tagQryCtnCtlgCountParam& param, void* callback)
{
    KSDK_FRAME("QryCtnCtlgCount");
    return frame.RunInSession(-1, [&] {
        return CSdkFrame::SendKeyed<tagQryCtnCtlgCountRet>(
            callback, EN_CATALOG_QUERY, CSdkSession::ReinitCatalog,
            [&](tagQryCtnCtlgCountRet& ret) { return CICatalog::QryCtnCtlgCount(param, ret, true); });
    });
}
