// CContentRequest: the steps CIContent's source files share (IContent*.cpp and the class's other
// request files): the document behind the class's prolog, posted to "/devapp/IContent" (or sent
// blocking, SendBlocking); the reply head, with the value a file operation reports for a reply without
// its root; and the completion routine that every asynchronous file request ends in (Complete).
//
// Internal to the service library: only CIContent's own source files include it.
#pragma once

#include "inc/server/src/ServerCallBack.h"
#include "inc/server/src/ServerFrame.h"
#include "inc/server/src/ServerRequest.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"

#include <string>

class CContentRequest
{
public:
    static constexpr const char* kPath = "/devapp/IContent";
    // The document follows this prolog directly, without a line break.
    static constexpr const char* kProlog = "<?xml version='1.0' encoding='UTF-8' standalone='no' ?>";

    CContentRequest() = delete;

    static tagServerPost XmlPost(const CMarkup& xml, bool ignoreEvent = false)
    {
        tagServerPost post;
        post.strPath = kPath;
        post.strBody = CServerFrame::XmlBody(kProlog, xml);
        post.bIgnoreEvent = ignoreEvent;
        return post;
    }

    // The blocking send of the operations whose asynchronous flag is not used: the reply as received. A
    // failed exchange leaves it empty, which their readers refuse as a reply without its root.
    static std::string SendBlocking(const tagServerBlock& session, const CMarkup& xml,
                                    bool ignoreEvent = false)
    {
        std::string reply;
        CServerFrame::Post(session, XmlPost(xml, ignoreEvent), false, nullptr, nullptr, reply);
        return reply;
    }

    // The same, converted to the system code page for the readers.
    static std::string SendBlockingAnsi(const tagServerBlock& session, const CMarkup& xml,
                                        bool ignoreEvent = false)
    {
        return Utf8ToAnsi(SendBlocking(session, xml, ignoreEvent));
    }

    // Loads reply (in the system code page) positioned on its root "result" and returns the resultCode:
    // noRoot without the root, -50 for a missing or unreadable code (a reply that says nothing is no
    // success). Logs nothing: the file readers are quiet.
    static int ReadHead(const std::string& reply, CMarkup& xml, int noRoot)
    {
        const int result = CServerRequest::ReadResult(reply, xml, nullptr);
        if (result == SERVER_PARSE_ERROR && xml.GetTagName() != "result")
            return noRoot;
        return result;
    }

    // A completion routine: converts the reply once, reads it into a fresh record (the transport status
    // is the result when it is not 0) and calls the caller's function, when there is one, with the
    // result and the record; the record lives only during the call. User goes into the record's pUser
    // when WithUser is set (the record then begins with tagRetHead).
    template <class Record, int (*Parse)(const std::string&, Record&), bool WithUser = false>
    static void Complete(const std::string& body, int status, void* callback, void* user = nullptr)
    {
        Record record;
        if constexpr (WithUser)
            record.pUser = user;
        const int result = CServerCallBack::CompletionResult(status, "CContentRequest::Complete",
                                                             [&] { return Parse(Utf8ToAnsi(body), record); });
        if (callback)
            reinterpret_cast<void (*)(int, const Record&)>(callback)(result, record);
    }
};
