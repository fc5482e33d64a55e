// CIEvent: the timeline interface "/devapp/brume_timeline.IEvent": the virtual drive posts an event when
// the user creates a folder, the GUI after a calendar sync; events are listed and withdrawn. CAas::InitServer
// gives it the session after every sign-in (InitIEvent); the SDK facade calls the three requests, blocking
// or with a result function registered beforehand under kind 9, 10 or 11; the dispatcher calls the Parse
// functions.
//
// All three requests carry the class's header block, so the service checks that the account they name
// is the signed-in one (an undo names the event's owner itself).
#pragma once

#include "inc/server/src/ServerBlock.h"
#include "inc/server/src/ServerDefine.h"

#include <string>
#include <vector>

struct tagNewEventReq
{
    std::string account; // not sent: the signed-in user goes instead
    std::string eventType;
    std::string space;
    std::string subObjects; // markup of the event's objects, sent as a CDATA section
    std::string objectNum;
    std::string extInfo;
};

struct tagNewEventRes : tagRetHead
{
    std::string eventID;
};

struct tagGetEventsReq
{
    std::string account; // not sent: the user of the last init goes instead
    std::string eventSort;
    std::vector<std::string> eventIDs; // empty: every event
    std::string spaceSort;
    std::string spaceOwner;
    std::string bNum; // first entry of the page, from 1
    std::string eNum; // last entry of the page
    std::string bTime;
    std::string eTime;
};

// One event as listed; numbers are the element texts read with atoi (0 when absent or not a number).
struct tagEventInfo
{
    std::string eventID;
    std::string eventOwner;
    int eventType = 0;
    int spaceContext = 0;
    std::string spaceOwner;
    std::string space;
    std::string spaceName;
    std::string operator_; // the element "operator" (a keyword here)
    std::string objectName;
    std::string subObjects;
    std::string clientType;
    int objectNum = 0;
    std::string extInfo;
    int oprTime = 0;
    int status = 0;
    std::string relativeEventID;
};

struct tagEventRes : tagRetHead
{
    int count = 0;
    std::vector<tagEventInfo> eventList;
};

struct tagundoEventReq
{
    std::string account;
    std::string eventOwner;
    std::string eventID;
};

struct tagundoEventRsp : tagRetHead
{
};

class CIEvent
{
public:
    using NewEventCallback = void (*)(int result, const tagNewEventRes& res);
    using GetEventsCallback = void (*)(int result, const tagEventRes& res);
    using UndoEventCallback = void (*)(int result, const tagundoEventRsp& rsp);

    CIEvent() = delete;

    static void InitIEvent(const std::string& user, const std::string& oseUrl, const std::string& token,
                           const std::string& deviceId, const std::string& sessionId);

    // Callback form: a null callback blocks (the transport's code, or the parser's result); otherwise
    // the request is started with the callback as key and 0 returned when it is on its way. The user
    // value is not handed on (the record's pUser stays null). -2 before the first init.
    static int CreateNewEvent(const tagNewEventReq& req, tagNewEventRes& res, NewEventCallback callback,
                              void* user);
    static int GetEvents(const tagGetEventsReq& req, tagEventRes& res, GetEventsCallback callback,
                         void* user);
    static int UndoEvent(const tagundoEventReq& req, tagundoEventRsp& rsp, UndoEventCallback callback,
                         void* user);

    // Readers of the replies as received (UTF-8; they convert once). 0, the server's code, or -50 when
    // the reply is no result, its code is missing or not a number, or the required part is missing.
    static int ParseNewEvent(const std::string& reply, tagNewEventRes& res);
    static int ParseGetEvents(const std::string& reply, tagEventRes& res);
    static int ParseUndoEvent(const std::string& reply, tagundoEventRsp& rsp);

private:
    friend struct CEventProbe; // tests read the session

    // A copy of the current session, taken whole under the session lock.
    static tagServerBlock Session();

    static tagServerBlock m_block;
};
