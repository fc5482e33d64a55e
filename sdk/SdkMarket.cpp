// The public-configuration and marketing exports: the server's common configuration ("/devapp/ICommon",
// CIPublic) and the marketing server's push messages, click reports, free-space missions and adverts
// (CIMarket). Form B: a callback is registered under the export's kind and the request is sent; a null
// callback blocks and fills the caller's record. Each writes an empty TRACE line before it acts, which
// marks the call in a trace-level log.
#include "sdk/KestrelSdk.h"

#include "sdk/SdkFrame.h"
#include "service/Log.h"

namespace {

void Mark(const CSdkFrame& frame)
{
    CLog::Instance()->Log(CLOG_TRACE, __FILE__, __LINE__, frame.Name(), "%s", "");
}

} // namespace

int GetCommConfig(const std::string& version, tagConfigInfoRet& ret, void* callback, void* user)
{
    KSDK_FRAME("GetCommConfig");
    return frame.Run(-1, [&] {
        Mark(frame);
        return CSdkFrame::Forward(&CIPublic::getCommConfig, EN_PUBLIC_GETCOMMCONFIG, version, ret, callback,
                                  user);
    });
}

int GetPushMsg(const std::string& account, tagGetPushMsgRet& ret, void* callback, void* user)
{
    KSDK_FRAME("GetPushMsg");
    return frame.Run(-1, [&] {
        Mark(frame);
        return CSdkFrame::Forward(&CIMarket::getPushMsg, EN_MARKET_GETPUSHMSG, account, ret, callback, user);
    });
}

int RptClickMsg(const tagRptClickMsgReq& req, tagRptClickMsgRet& ret, void* callback, void* user)
{
    KSDK_FRAME("RptClickMsg");
    return frame.Run(-1, [&] {
        Mark(frame);
        return CSdkFrame::Forward(&CIMarket::rptClickMsg, EN_MARKET_RPTCLICKMSG, req, ret, callback, user);
    });
}

int GetMissonInfo(const std::string& account, tagGetMissonInfoRet& ret, void* callback, void* user)
{
    KSDK_FRAME("GetMissonInfo");
    return frame.Run(-1, [&] {
        Mark(frame);
        return CSdkFrame::Forward(&CIMarket::getMissonInfo, EN_MARKET_GETMISSONINFO, account, ret, callback,
                                  user);
    });
}

int RptMisson(const tagRptMissonReq& req, tagRptMissonRet& ret, void* callback, void* user)
{
    KSDK_FRAME("RptMisson");
    return frame.Run(-1, [&] {
        Mark(frame);
        return CSdkFrame::Forward(&CIMarket::rptMisson, EN_MARKET_RPTMISSON, req, ret, callback, user);
    });
}

int GetAdvert(const tagAdvertParam& param, tagAdvertRet& ret, void* callback, void* user)
{
    KSDK_FRAME("GetAdvert");
    return frame.Run(-1, [&] {
        Mark(frame);
        return CSdkFrame::Forward(&CIMarket::getAdvert, EN_MARKET_GETADVERTA, param, ret, callback, user);
    });
}
