// CMsgRequest: the sending and reply-head steps of the message interface CIMsg, over the server frame
// (ServerFrame.h). Its parsers differ from the frame's in what a reply without the root "result" gives
// (-50 for most, -1 for two) and in which of them log it.
#pragma once

#include <string>

class CMarkup;
struct tagServerBlock;

class CMsgRequest
{
public:
    CMsgRequest() = delete;

    // Posts the document (behind the standalone prolog, converted to UTF-8 once) to the session's
    // address + path with its header block. Blocking: the transport's status, and the reply as received
    // when it is 0. Asynchronous: the start result; the completion reaches the dispatcher with key and
    // user.
    static int Post(const tagServerBlock& session, const char* path, const CMarkup& xml, bool async,
                    void* key, void* user, std::string& reply);

    // Loads text positioned on its root "result" and returns the resultCode: noRoot without that root
    // ("Parse Error!" logged at ERROR when logParseError), -50 when the code is missing or no decimal
    // number (a reply that says nothing is no success).
    static int ReadHead(const std::string& text, CMarkup& xml, const char* function, int noRoot,
                        bool logParseError);
};
