// The file exports over CIContent: one file's record, names, descriptions and tags of one file or of
// several, thumbnail addresses, lists by type and by suffix, counts by suffix. They follow the folder
// exports' forms (SdkFolders.cpp) with CIContent in place of CICatalog; every one but
// GetCntNumGroupBySuffix re-initialises CIContent right before its call.
#include "sdk/KestrelSdk.h"

#include "sdk/SdkFrame.h"
#include "sdk/SdkSession.h"

// The record lives inside SendKeyed and is gone when this returns, so the int is only the
// operation's own result code; the file's details reach the caller through the callback alone.
// With a null callback nothing is registered but the request still goes out asynchronously, and
// its answer reaches nobody.
int getFile(const tagGetContentInfoParam& param, void* callback)
{
    KSDK_FRAME_DETAIL("getFile");
    return frame.RunInSession(-1, [&] {
        return CSdkFrame::SendKeyed<tagGetContentInfoRet>(
            callback, EN_CONTENT_GET_FILE_INFO, CSdkSession::ReinitContent,
            [&](tagGetContentInfoRet& ret) { return CIContent::GetContentInfo(param, ret, true); });
    });
}

int SyncGetFile(const tagGetContentInfoParam& param, tagGetContentInfoRet& ret)
{
    KSDK_FRAME_DETAIL("SyncGetFile");
    return frame.RunInSession(-1, [&] {
        // There is no SendKeyed here to run the re-initialisation as its prepare step, so it is
        // called by hand. It stays inside the lambda so that an exception from it also ends as -1.
        CSdkSession::ReinitContent();
        // The false flag makes the call block and fill the caller's ret. After an exception ret
        // keeps whatever had been written to it by then, so read it only when the result is 0.
        return CIContent::GetContentInfo(param, ret, false);
    });
}

int updateFile(const tagUpdateContentInfoParam& param, void* callback, void* user)
{
    KSDK_FRAME_DETAIL("updateFile");
    return frame.RunInSession(-1, [&] {
        return CSdkFrame::SendKeyed<tagUpdateContentInfoRet>(
            callback, EN_CONTENT_UPDATE_FILE_INFO, CSdkSession::ReinitContent,
            [&](tagUpdateContentInfoRet& ret) {
                // SendKeyed knows the callback but not user, so the lambda captures user and hands
                // it to the operation itself.
                return CIContent::UpdateContentInfo(param, ret, true, user);
            });
    });
}

int SyncUpdateFile(const tagUpdateContentInfoParam& param, tagUpdateContentInfoRet& ret)
{
    KSDK_FRAME_DETAIL("SyncUpdateFile");
    return frame.RunInSession(-1, [&] {
        CSdkSession::ReinitContent();
        // No callback runs in the blocking form, so there is no one to pass a user pointer to.
        return CIContent::UpdateContentInfo(param, ret, false, nullptr);
    });
}

int updateMultiFile(const tagUpdateMultiContentInfoParam& param, void* callback)
{
    KSDK_FRAME_DETAIL("updateMultiFile");
    return frame.RunInSession(-1, [&] {
        // The asynchronous flag is fixed to true, so a null callback does not turn this into a
        // blocking call as it does in the exports built on Forward.
        return CSdkFrame::SendKeyed<tagUpdateMultiContentInfoRet>(
            callback, EN_CONTENT_UPDATE_MULTI_FILE_INFO, CSdkSession::ReinitContent,
            [&](tagUpdateMultiContentInfoRet& ret) {
                return CIContent::UpdateMultiContentInfo(param, ret, true);
            });
    });
}

int getThumbnails(const tagGetMutiCtnThbnlURLsParam& param, void* callback)
{
    KSDK_FRAME_DETAIL("getThumbnails");
    return frame.RunInSession(-1, [&] {
        return CSdkFrame::SendKeyed<tagGetMutiCtnThbnlURLsRet>(
            callback, EN_CONTENT_GET_THUMBNAIL, CSdkSession::ReinitContent,
            [&](tagGetMutiCtnThbnlURLsRet& ret) { return CIContent::GetMutiCtnThbnlURLs(param, ret, true); });
    });
}

int getFilesByType(const tagGetContentInfosByTypeParam& param, void* callback)
{
    KSDK_FRAME_DETAIL("getFilesByType");
    return frame.RunInSession(-1, [&] {
        // The record type also fixes the function type the untyped callback is cast to, through
        // its lpFunction. The cast is unchecked: the caller must pass a function of exactly that
        // type.
        return CSdkFrame::SendKeyed<tagGetContentInfosByTypeRet>(
            callback, EN_CONTENT_GET_FILE_BY_TYPE, CSdkSession::ReinitContent,
            [&](tagGetContentInfosByTypeRet& ret) {
                return CIContent::GetContentInfosByType(param, ret, true);
            });
    });
}

int getFilesBySuffix(const tagGetAllContentInfosBySuffixParam& param, void* callback)
{
    KSDK_FRAME_DETAIL("getFilesBySuffix");
    return frame.RunInSession(-1, [&] {
        // SendKeyed registers the callback before it sends, because the reply can arrive on
        // another thread before the send has returned.
        return CSdkFrame::SendKeyed<tagGetAllContentInfosBySuffixRet>(
            callback, EN_CONTENT_GET_FILE_BY_SUFFIX, CSdkSession::ReinitContent,
            [&](tagGetAllContentInfosBySuffixRet& ret) {
                return CIContent::GetAllContentInfosBySuffix(param, ret, true);
            });
    });
}

int GetCntNumGroupBySuffix(const tagGetCntNumGroupBySuffixParam& param, void* callback)
{
    KSDK_FRAME_DETAIL("GetCntNumGroupBySuffix");
    // The session line shows the current id, while the request may carry an older one, as nothing
    // is re-initialised in between.
    return frame.RunInSession(-1, [&] {
        // Sent with whatever session the last initialisation left (-2 before the first one).
        return CSdkFrame::SendKeyed<tagGetCntNumGroupBySuffixRet>(
            callback, EN_CALLBACK_GETCNTNUMGROUPBYSUFFIX, [] {},
            [&](tagGetCntNumGroupBySuffixRet& ret) {
                return CIContent::GetCntNumGroupBySuffix(param, ret, true);
            });
    });
}
