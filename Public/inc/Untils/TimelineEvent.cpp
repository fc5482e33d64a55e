// The timeline events' request (TimelineEvent.h).
#include "Public/inc/Untils/TimelineEvent.h"

#include "Public/inc/Untils/Untils.h"

#include "inc/server/src/IEvent.h"

namespace TimelineEvent {

int FileType(const std::string& name)
{
    const size_t dot = name.rfind('.');
    // The dot stays in the extension because the table's keys have it: "a.tar.gz" looks up ".gz",
    // and "a." looks up ".", kind 6.
    return dot == std::string::npos ? 0 : Untils::GetFileTypeByExt(name.substr(dot));
}

std::string ObjectText(const tagObject& object)
{
    return "<obj>" + object.name + "|" + std::to_string(object.kind) + "|" + object.id + "||" +
           std::to_string(object.type) + "|" + Untils::GetCurTimeString(object.time) + "</obj>";
}

void Build(const std::string& account, const std::string& eventType, const std::string& userId,
           const std::string& cloudPath, const std::vector<tagObject>& objects, const std::string& extInfo,
           tagNewEventReq& req)
{
    req.account = account;
    req.eventType = eventType;
    req.space = Untils::InsertUserIdIntoPath(userId, cloudPath);
    // Cleared first because the loop appends, so a reused request does not keep its former
    // objects.
    req.subObjects.clear();
    for (size_t i = 0; i < objects.size() && i < kMaxObjects; ++i)
        req.subObjects += ObjectText(objects[i]);
    // Counts the whole list, not the part written above: with 10 objects, subObjects holds 8 and
    // objectNum is "10".
    req.objectNum = std::to_string(objects.size());
    req.extInfo = extInfo;
}

} // namespace TimelineEvent
