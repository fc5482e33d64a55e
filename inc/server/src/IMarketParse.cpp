// CIMarket's readers of the push-message and mission replies, with the filters that decide which
// entries the GUI gets.
//
//   <result><resultCode/><pushMsgInfos><pushMsgInfo><pushMsgId/>...</pushMsgInfo>...</pushMsgInfos>
//   <result><resultCode/><inviteCode/><freeMissionInfos><freeMissionInfo>...</freeMissionInfo>...
// Every child is searched from the first one, so the order of the children does not matter.
#include "inc/server/src/IMarket.h"

#include "Logger/FuncTrace.h"
#include "inc/server/src/ServerFrame.h"
#include "inc/server/src/ServerRequest.h"
#include "inc/server/src/XmlEntries.h"
#include "platform/core/TextUtil.h"
#include "platform/markup/Markup.h"

#include <charconv>
#include <cstdio>
#include <ctime>

namespace {

// Shown only when meant for this client, complete and not yet ended.
bool ShowPushMsg(const tagPushMsgInfo& info, const std::string& now)
{
    return info.terminal == "0" && !info.pushMsgId.empty() && !info.title.empty() && !info.endTime.empty() &&
           info.endTime > now;
}

bool Number(const std::string& text, long long& value)
{
    const std::string_view number = plat::TrimSpaces(text);
    if (number.empty())
        return false;
    const char* begin = number.data();
    const char* end = number.data() + number.size();
    const auto [stop, error] = std::from_chars(begin, end, value);
    return error == std::errc() && stop == end;
}

// A mission for this client ("0" all clients, "3" the PC) that can still be done. The counts compare
// as numbers: as texts "10" would be less than "9".
bool OpenMission(const tagFreeMissionInfo& info)
{
    long long maxTimes = 0;
    long long finishTimes = 0;
    return (info.terminal == "0" || info.terminal == "3") && Number(info.maxTimes, maxTimes) &&
           Number(info.finishTimes, finishTimes) && maxTimes > finishTimes;
}

// Calls read with the position inside each entry of the list (a child of the main element).
template <class Read> void ForEachEntry(CMarkup& xml, const char* list, const char* entry, Read read)
{
    xml.ResetChildPos();
    if (!xml.FindChildElem(list))
        return;
    xml.IntoElem();
    while (xml.FindChildElem(entry)) {
        xml.IntoElem();
        read(xml);
        xml.OutOfElem();
    }
    xml.OutOfElem();
}

} // namespace

int CIMarket::ParseGetPushMsg(const std::string& reply, tagGetPushMsgRet& ret)
{
    XLOG_FUNC_TRACE("CIMarket::ParseGetPushMsg");
    CMarkup xml;
    if (!ReadHead(reply, xml, ret.resultCode, "CIMarket::ParseGetPushMsg"))
        return SERVER_PARSE_ERROR;
    const std::string now = CServerFrame::LocalStamp();
    ForEachEntry(xml, "pushMsgInfos", "pushMsgInfo", [&](CMarkup& entry) {
        tagPushMsgInfo info;
        info.pushMsgId = ChildText(entry, "pushMsgId");
        info.title = ChildText(entry, "title");
        info.content = ChildText(entry, "content");
        info.url = ChildText(entry, "url");
        info.terminal = ChildText(entry, "terminal");
        info.endTime = ChildText(entry, "endTime");
        if (ShowPushMsg(info, now))
            ret.pushMsgInfos.push_back(std::move(info));
    });
    return CServerFrame::Atoi(ret.resultCode);
}

int CIMarket::ParseRptClickMsg(const std::string& reply, tagRptClickMsgRet& ret)
{
    XLOG_FUNC_TRACE("CIMarket::ParseRptClickMsg");
    CMarkup xml;
    if (!ReadHead(reply, xml, ret.resultCode, "CIMarket::ParseRptClickMsg"))
        return SERVER_PARSE_ERROR;
    return CServerFrame::Atoi(ret.resultCode);
}

int CIMarket::ParseGetMissonInfo(const std::string& reply, tagGetMissonInfoRet& ret)
{
    XLOG_FUNC_TRACE("CIMarket::ParseGetMissonInfo");
    CMarkup xml;
    if (!ReadHead(reply, xml, ret.resultCode, "CIMarket::ParseGetMissonInfo"))
        return SERVER_PARSE_ERROR;
    ret.inviteCode = ChildText(xml, "inviteCode");
    ForEachEntry(xml, "freeMissionInfos", "freeMissionInfo", [&](CMarkup& entry) {
        tagFreeMissionInfo info;
        info.missionId = ChildText(entry, "missionId");
        info.missionName = ChildText(entry, "missionName");
        info.describe = ChildText(entry, "describe");
        info.terminal = ChildText(entry, "terminal");
        info.freeSpace = ChildText(entry, "freeSpace");
        info.activeTime = ChildText(entry, "activeTime");
        info.maxTimes = ChildText(entry, "maxTimes");
        info.finishTimes = ChildText(entry, "finishTimes");
        if (OpenMission(info))
            ret.freeMissionInfos.push_back(std::move(info));
    });
    return CServerFrame::Atoi(ret.resultCode);
}

int CIMarket::ParseRptMisson(const std::string& reply, tagRptMissonRet& ret)
{
    XLOG_FUNC_TRACE("CIMarket::ParseRptMisson");
    CMarkup xml;
    if (!ReadHead(reply, xml, ret.resultCode, "CIMarket::ParseRptMisson"))
        return SERVER_PARSE_ERROR;
    ret.finishedTimes = ChildText(xml, "finishedTimes");
    return 0; // the server's code, also a refusal, is in ret.resultCode
}
