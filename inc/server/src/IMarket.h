// CIMarket: the client of the marketing server, a server of its own (sdkconfig.ini's MarketUrl, handed
// to InitIMarket by CAas::InitServer). The GUI's push-message window, free-space missions and side-bar
// advert use it through the SDK facade:
//   push messages  getPushMsg, rptClickMsg     "/vond/api/IMarketing"   kinds 9501, 9502
//   missions       getMissonInfo, rptMisson    "/vond/api/IFreeMission" kinds 9503, 9504
//   adverts        getAdvert                   "/vond/api/IAdvert"      kind 9505
// Every request has the callback form: a null callback blocks, otherwise the callback is the key and
// the user value comes back in the record's pUser. The lists are filtered as they are read (push
// messages that are still to be shown, missions that can still be done), and each advert's image is
// fetched into the caller's folder while the reply is read (CAdvertImage), so an asynchronous getAdvert
// calls back only when every image has been tried.
#pragma once

#include "inc/server/src/ServerBlock.h"
#include "inc/server/src/ServerDefine.h"

#include <string>
#include <vector>

class CMarkup;

struct tagPushMsgInfo
{
    std::string pushMsgId;
    std::string title;
    std::string content;
    std::string url;
    std::string terminal; // "0": meant for this client
    std::string endTime;  // yyyyMMddHHmmss, local time
};

struct tagGetPushMsgRet : tagRetHead
{
    std::string resultCode;
    std::vector<tagPushMsgInfo> pushMsgInfos;
};

struct tagRptClickMsgReq
{
    std::string account;
    std::string msgInfoId;
};

struct tagRptClickMsgRet : tagRetHead
{
    std::string resultCode;
};

struct tagFreeMissionInfo
{
    std::string missionId;
    std::string missionName;
    std::string describe;
    std::string terminal; // "0" or "3": missions this client can do
    std::string freeSpace;
    std::string activeTime;
    std::string maxTimes;
    std::string finishTimes;
};

struct tagGetMissonInfoRet : tagRetHead
{
    std::string resultCode;
    std::string inviteCode;
    std::vector<tagFreeMissionInfo> freeMissionInfos;
};

struct tagRptMissonReq
{
    std::string account;
    std::string missionId;
    std::string finishCount;
};

struct tagRptMissonRet : tagRetHead
{
    std::string resultCode;
    std::string finishedTimes;
};

struct tagAdvertInfo
{
    std::string title;
    std::string imgUrl;
    std::string imgDigest;
    std::string linkUrl;
    std::string tips;
    std::string content;
    std::string activeTime;
    std::string endTime;
    std::string sort;
};

struct tagAdvertRet : tagRetHead
{
    std::string resultCode;
    std::string desc;
    std::string totalCount;
    std::vector<tagAdvertInfo> advertInfos;
};

struct tagAdvertParam
{
    std::string advertPos;
    std::string startNumber;
    std::string endNumber;
    std::string imgFolder; // the local folder that receives the images; not sent
};

class CIMarket
{
public:
    using GetPushMsgCallback = void (*)(int result, const tagGetPushMsgRet& ret);
    using RptClickMsgCallback = void (*)(int result, const tagRptClickMsgRet& ret);
    using GetMissonInfoCallback = void (*)(int result, const tagGetMissonInfoRet& ret);
    using RptMissonCallback = void (*)(int result, const tagRptMissonRet& ret);
    using GetAdvertCallback = void (*)(int result, const tagAdvertRet& ret);

    CIMarket() = delete;

    // marketUrl: the marketing server's base address.
    static void InitIMarket(const std::string& user, const std::string& marketUrl, const std::string& token,
                            const std::string& deviceId, const std::string& sessionId);

    // -2 before the first init; blocking: the transport's code or the parser's result; asynchronous:
    // the start result.
    static int getPushMsg(const std::string& account, tagGetPushMsgRet& ret, GetPushMsgCallback callback,
                          void* user);
    static int rptClickMsg(const tagRptClickMsgReq& req, tagRptClickMsgRet& ret, RptClickMsgCallback callback,
                           void* user);
    static int getMissonInfo(const std::string& account, tagGetMissonInfoRet& ret,
                             GetMissonInfoCallback callback, void* user);
    static int rptMisson(const tagRptMissonReq& req, tagRptMissonRet& ret, RptMissonCallback callback,
                         void* user);
    static int getAdvert(const tagAdvertParam& param, tagAdvertRet& ret, GetAdvertCallback callback,
                         void* user);

    // Readers of the replies as received (they convert once): -50 when the reply is no result, else
    // atoi of its resultCode element (0 when absent). The mission report's and the advert reader give 0
    // whatever the code (it is in the record's resultCode: a report the server refused still tells
    // finishedTimes, and adverts sent with a code are still shown); getAdvert's gives -50 without
    // advertInfos.
    static int ParseGetPushMsg(const std::string& reply, tagGetPushMsgRet& ret);
    static int ParseRptClickMsg(const std::string& reply, tagRptClickMsgRet& ret);
    static int ParseGetMissonInfo(const std::string& reply, tagGetMissonInfoRet& ret);
    static int ParseRptMisson(const std::string& reply, tagRptMissonRet& ret);
    // Also fetches each advert's image into folder.
    static int ParseGetAdvert(const std::string& reply, tagAdvertRet& ret, std::string& folder);

    // The completion routine of an asynchronous getAdvert (kind 9505): the context handed to the
    // transport as user value holds the caller's user value and the image folder.
    static void GetAdvertCallBack(const std::string& body, int status, void* key, void* user);

    // Fetches the image at url into folder under the name its address ends in; folder then holds the
    // image's path. False for an empty folder or address, a name that is no safe file name, or a fetch
    // that failed or did not end in time: no image lies at that path then, and true would tell the
    // caller to show a file that is not there.
    static bool DownLoadFele(std::string& url, std::string& folder);

private:
    friend struct CIMarketProbe; // tests read the session

    // A copy of the current session, taken whole under the session lock.
    static tagServerBlock Session();
    // Posts the document to the marketing server: blocking (key null; the reply for the reader) or
    // started with key and user.
    static int Send(const tagServerBlock& session, const char* path, const CMarkup& xml, void* key,
                    void* user, std::string& reply);
    // The head every reader shares: logs and converts the reply, loads it on its root "result" and reads
    // the resultCode element (empty when absent); false ("Parse Error!" logged) when the root is not
    // "result".
    static bool ReadHead(const std::string& reply, CMarkup& xml, std::string& resultCode,
                         const char* function);

    static tagServerBlock m_block;
};
