// The request pattern every CCalDav operation shares: the addresses of the principal, the collection
// and an event, the header text (the session's block plus the operation's own line), the blocking or
// started exchange with the final reply's head, and the reply-status check of the parse twins.
#pragma once

#include <string>

struct tagServerBlock;

namespace caldav {

inline constexpr const char* kCalDavNs = "urn:ietf:params:xml:ns:caldav";
// The calendar server extensions: the collection's ctag and the change notifications.
inline constexpr const char* kCalendarServerNs = "http://calendarserver.org/ns/";

// "/cal/dav/user/86<account>"; the country code stands in front of every account.
std::string PrincipalPath(const tagServerBlock& session);
// PrincipalPath + "/calendar/".
std::string CollectionPath(const tagServerBlock& session);
std::string PrincipalUrl(const tagServerBlock& session);
std::string CollectionUrl(const tagServerBlock& session);

struct tagRequest
{
    std::string strUrl;
    const char* szMethod = "";
    std::string strExtraLine; // behind the header block, without a line end
    std::string strBody;      // UTF-8 as sent
};

// Blocking (key null): the transport's result, with body and head of the final reply when it is 0.
// Otherwise started with CServerCallBack::AsyncServerCallback as completion (key, user handed on);
// the start result.
int Send(const tagServerBlock& session, const tagRequest& request, void* key, void* user, std::string& body,
         std::string& head);

// Send, and for a blocking exchange that succeeded parse(body, head, ret).
template <class Ret>
int Exchange(const tagServerBlock& session, const tagRequest& request, Ret& ret,
             void (*callback)(int, const Ret&), void* user,
             int (*parse)(const std::string&, const std::string&, Ret&))
{
    std::string body;
    std::string head;
    const int result = Send(session, request, reinterpret_cast<void*>(callback), user, body, head);
    if (callback != nullptr || result != 0)
        return result;
    return parse(body, head, ret);
}

// 0 for a status from 200 to 299 in head; otherwise the status ("iRet=%d" logged at ERROR as function),
// -1 when head has no readable status line.
int ReplyStatus(const std::string& head, const char* function);

// The status code of a status line ("HTTP/1.1 404 Not Found" gives 404); -1 when there is none.
int StatusOfLine(const std::string& line);

} // namespace caldav
