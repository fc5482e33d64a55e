// libFuzzer target of the server classes' reply readers, XML and JSON: the first byte picks the reader,
// the rest is the reply as a server would send it. Whatever the reply, a reader returns: no crash, no
// exception out of it (the completion dispatcher would lose its one completion), nothing read outside
// the text. The readers that fetch what a reply names (advert images, MMS parts) meet a transport that
// refuses every connection, and files they save go to a private home.
#include "FuzzHome.h"
#include "RefusingProxy.h"
#include "tests/server/LoginProbe.h"

#include "inc/server/src/Aas.h"
#include "inc/server/src/IAdressOP.h"
#include "inc/server/src/IAuth.h"
#include "inc/server/src/IBrume_user.h"
#include "inc/server/src/ICatalog.h"
#include "inc/server/src/IContent.h"
#include "inc/server/src/IEvent.h"
#include "inc/server/src/ILog.h"
#include "inc/server/src/IMarket.h"
#include "inc/server/src/IMsg.h"
#include "inc/server/src/IOutLink.h"
#include "inc/server/src/IShare.h"
#include "inc/server/src/IUploadAndDownload.h"
#include "inc/server/src/IUser.h"
#include "inc/server/src/Login.h"
#include "inc/server/src/Notify.h"
#include "inc/server/src/PinyinDict.h"
#include "inc/server/src/Register.h"
#include "service/Log.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The private readers of the marketing class (it names this struct as a friend).
struct CIMarketProbe
{
    static int PushMsg(const std::string& r, tagGetPushMsgRet& ret)
    {
        return CIMarket::ParseGetPushMsg(r, ret);
    }
    static int RptClickMsg(const std::string& r, tagRptClickMsgRet& ret)
    {
        return CIMarket::ParseRptClickMsg(r, ret);
    }
    static int MissonInfo(const std::string& r, tagGetMissonInfoRet& ret)
    {
        return CIMarket::ParseGetMissonInfo(r, ret);
    }
    static int RptMisson(const std::string& r, tagRptMissonRet& ret)
    {
        return CIMarket::ParseRptMisson(r, ret);
    }
    static int Advert(const std::string& r, tagAdvertRet& ret)
    {
        std::string folder = fuzzhome::Home() + "/adverts";
        return CIMarket::ParseGetAdvert(r, ret, folder);
    }
};

namespace {

// The record type a reader fills: its second parameter.
template <typename F> struct Record;
template <typename A, typename R> struct Record<int (*)(A, R&)>
{
    using Type = R;
};

// A reader of the form Parse(reply, record).
template <auto Parse> int Read(const std::string& reply)
{
    typename Record<decltype(Parse)>::Type record{};
    return Parse(reply, record);
}

// A reader of the form Parse(reply).
template <auto Parse> int ReadCode(const std::string& reply)
{
    return Parse(reply);
}

// A member reader of the session login.
template <typename R, int (CLogin::*Parse)(const std::string&, R&)> int ReadLogin(const std::string& reply)
{
    R record{};
    return (CLogin::getLoginInstance()->*Parse)(reply, record);
}

// The credential sign-in's reply: a raw head, an empty line, the body (plain or enciphered).
int ReadThirdLogin(const std::string& reply, bool httpsKind)
{
    const size_t gap = reply.find("\r\n\r\n");
    const std::string head = gap == std::string::npos ? "HTTP/1.1 200 OK\r\n" : reply.substr(0, gap + 2);
    const std::string body = gap == std::string::npos ? reply : reply.substr(gap + 4);
    ThirdPartyAasLoginRsp response;
    return CAas::ParseThirdLogin(body, head, response, httpsKind, "0123456789ABCDEF0123456789ABCDEF");
}

using Reader = int (*)(const std::string&);

const Reader kReaders[] = {
    // Authentication server and sign-in.
    &ReadCode<&CAas::ParseLoginRet>,
    &Read<&CAas::ParseGetAasVerifyCode>,
    &Read<&CAas::ParseCheckClientVersion>,
    &Read<&CAas::ParseSecretKey>,
    &ReadCode<&CAas::ParseInternerServer>,
    [](const std::string& r) { return ReadThirdLogin(r, false); },
    [](const std::string& r) { return ReadThirdLogin(r, true); },
    &Read<&CAas::ParseThirdLogout>,
    &Read<&CAas::ParsePassScrip>,
    &Read<&CAas::ParseAuthTokenRefresh>,
    &Read<&CLoginProbe::ParseSignIn>,
    &Read<&CLoginProbe::ParseKeepActive>,
    &Read<&CLoginProbe::ParsePicture>,
    &Read<&CLoginProbe::ParseSms>,
    &ReadLogin<tagGetDyncPasswdRet, &CLogin::ParseGetDyncPasswd>,
    &ReadLogin<tagNimbraLoginShowRet, &CLogin::ParseNimbraLoginShow>,
    &ReadLogin<tagNimbraValidateRet, &CLogin::ParseNimbraValidate>,
    &ReadLogin<tagNimbraLogoutRet, &CLogin::ParseNimbraLogout>,
    &ReadLogin<tagNimbraSendCodeRet, &CLogin::ParseNimbraSendCode>,
    &ReadLogin<tagNimbraRegisterRet, &CLogin::ParseNimbraRegister>,
    &ReadLogin<tagNimbraRegisterAndLoginRet, &CLogin::ParseNimbraRegisterAndLogin>,
    // Address book (JSON), session, user settings, registration, notifications.
    &Read<&CIAdressOP::ParseAuthGetTokenRet>,
    &Read<&CIAdressOP::ParseGroupGetListRet>,
    &Read<&CIAdressOP::ParseItemGetListRet>,
    &Read<&CIAuth::ParseGetSessionRet>,
    &Read<&CIBrume_user::ParseGetSvcSetting>,
    &Read<&CIBrume_user::ParseSetSvcSetting>,
    &Read<&CIUser::ParseGetDiskInfo>,
    &Read<&CIUser::ParseGetLoginLog>,
    &Read<&CIRegister::ParsePCRegisterRet>,
    &Read<&CIRegister::ParseMobileCreateRet>,
    &Read<&CNotify::ParseNotifySMS>,
    &Read<&CNotify::ParseNotifyEmail>,
    // Catalogs.
    &Read<&CICatalog::ParseGetDiskRet>,
    &Read<&CICatalog::ParseGetRecursiveDiskRet>,
    &Read<&CICatalog::ParseGetWholeCatalogRet>,
    &Read<&CICatalog::ParseSyncDirInfo>,
    &Read<&CICatalog::ParseCreateCatalogRet>,
    &Read<&CICatalog::ParseCreatMultiCatalog>,
    &Read<&CICatalog::ParseCopyContentCatalogRet>,
    &Read<&CICatalog::ParseMoveContentCatalogRet>,
    &Read<&CICatalog::ParseUpdateCatalogInfoRet>,
    &Read<&CICatalog::ParseQryCtnCtlgCountRet>,
    &ReadCode<&CICatalog::ParseDelCatalog>,
    &Read<&CICatalog::ParseMgtVirDirInfo>,
    // Contents.
    &Read<&CIContent::ParseGetContentInfoRet>,
    &Read<&CIContent::ParseFileVarInfo>,
    &ReadCode<&CIContent::ParseMgtFileVarInfo>,
    &Read<&CIContent::ParseGetCtnOutAccessInfoRet>,
    &Read<&CIContent::ParseDelCatalogContentRet>,
    &Read<&CIContent::ParseGetContentInfosByType>,
    &Read<&CIContent::ParseGetAllContentInfosBySuffix>,
    &Read<&CIContent::ParseAddLink>,
    &Read<&CIContent::ParseGetSaveUrl>,
    &Read<&CIContent::ParseUpdateContentInfo>,
    &Read<&CIContent::ParseUpdateMultiContentInfoRet>,
    &Read<&CIContent::ParseSetCtnCtlgOpen>,
    &Read<&CIContent::ParseCancelCtnCtlgOpen>,
    &Read<&CIContent::ParseGetOpenCtnByType>,
    &Read<&CIContent::ParseGetTopn>,
    &Read<&CIContent::ParseGetThbnlURL>,
    &Read<&CIContent::ParseGetMutiCtnThbnlURLs>,
    &Read<&CIContent::ParseSubmitCntVote>,
    &Read<&CIContent::ParseGetCntVoteInfo>,
    &Read<&CIContent::ParseGetCntStatistics>,
    &Read<&CIContent::ParseClearVirus>,
    &Read<&CIContent::ParseDownloadToDisk>,
    &Read<&CIContent::ParseGetCntNumGroupBySuffixRet>,
    // Transfers, upload tasks, offline tasks, feedback.
    &Read<&CIUploadAndDownload::ParsePcUploadFileRequest>,
    &Read<&CIUploadAndDownload::ParseGetPcUploadTaskRequest>,
    &Read<&CIUploadAndDownload::ParseGetPcDelTaskRequest>,
    &Read<&CIUploadAndDownload::ParseDownloadResponse>,
    &Read<&CIUploadAndDownload::ParseDownloadRequest>,
    &Read<&CIUploadAndDownload::ParseSyncUploadFile>,
    &Read<&CIUploadAndDownload::ParseSyncDownloadFile>,
    &Read<&CIUploadAndDownload::ParseSyncUploadResponse>,
    &Read<&CIUploadAndDownload::ParseGetOfflineResponse>,
    &Read<&CIUploadAndDownload::ParseUploadLogFileRequest>,
    &ReadCode<&CIUploadAndDownload::ParseFeedBack>,
    // Links and shares.
    &Read<&CIOutLink::ParseGetOutLink>,
    &Read<&CIOutLink::ParseDelOutLink>,
    &Read<&CIOutLink::ParseModOutLink>,
    &Read<&CIOutLink::ParseGetOutLinkLst>,
    &Read<&CIOutLink::ParseGetOutLinkInfo>,
    &Read<&CIOutLink::ParseDlFromOutLink>,
    &Read<&CIOutLink::ParseDl2DFromOutLink>,
    &Read<&CIShare::ParseInviteShare>,
    &Read<&CIShare::ParseCancelShare>,
    &Read<&CIShare::ParseleaveShare>,
    &Read<&CIShare::ParseReplyShare>,
    &Read<&CIShare::ParseGetShareList>,
    &Read<&CIShare::ParseGetShareInfo>,
    &Read<&CIShare::ParseGetCatalogInfos>,
    // Messages (the MMS parts a message names are saved: fuzz_mms checks where).
    &Read<&CIMsg::ParseSetMsgStatusRet>,
    &Read<&CIMsg::ParseGetMessageInfoExRet>,
    &Read<&CIMsg::ParseDelMsgRet>,
    &Read<&CIMsg::ParseDelCatalogMsgRet>,
    &Read<&CIMsg::ParseAddMsgRet>,
    &Read<&CIMsg::ParseGetUniMsgByIDRet>,
    &Read<&CIMsg::ParseGetUniMsgRet>,
    &Read<&CIMsg::ParseGetUnreadMsgSumRet>,
    &Read<&CIMsg::ParseSetMsgCmtRet>,
    &Read<&CIMsg::ParseGetOnlinMsgFlgRet>,
    &Read<&CIMsg::ParseMvMsgRet>,
    &Read<&CIMsg::ParseGetMsgContactsRet>,
    &Read<&CIMsg::ParseSetRptRet>,
    &Read<&CIMsg::ParseMgtMessageInfo>,
    // Calendar events, operation logs, marketing.
    &Read<&CIEvent::ParseNewEvent>,
    &Read<&CIEvent::ParseGetEvents>,
    &Read<&CIEvent::ParseUndoEvent>,
    &Read<&CILog::ParseRecordOprLogExRet>,
    &Read<&CILog::ParseRecordOprLogRet>,
    &Read<&CIMarketProbe::PushMsg>,
    &Read<&CIMarketProbe::RptClickMsg>,
    &Read<&CIMarketProbe::MissonInfo>,
    &Read<&CIMarketProbe::RptMisson>,
    &Read<&CIMarketProbe::Advert>,
};
static_assert(std::size(kReaders) <= 256, "the first byte picks the reader");

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzhome::Home();
    fuzzhome::RefuseConnections();
    // Every message goes through the formatting and the masking of secrets, then nowhere.
    CLog::Instance()->Init("/dev/null", CLOG_TRACE, 1024);
    CAas::SetTokenInfo("13800000000", "0B8E6A4C2D1F3E5A7C9B8D6F4E2A1C3B", "PC-1");
    CPinyinDict::SetDefaultPath(TANSY_SOURCE_DIR "/service/WINPY.TXT");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string reply(reinterpret_cast<const char*>(data) + 1, size - 1);
    kReaders[data[0] % std::size(kReaders)](reply);
    return 0;
}
