// CServerRequest: the sending and reply-head steps that every server-interface class shares.
//
// A request function builds its XML body, converts it to UTF-8 and then either sends it blocking
// (Send: the transport's result, and the reply for the class's parser) or starts it with the
// completion dispatcher as completion routine (Start: the key is the caller's result function,
// registered under its kind beforehand). Replies of the service interfaces have a root "result" with
// the attributes "resultCode" and "desc"; ReadResult reads that head.
#pragma once

#include <string>

class CMarkup;
struct tagServerBlock;

// A reply without the expected root element (or with an unreadable result code).
inline constexpr int SERVER_PARSE_ERROR = -50;
// What a request logs before its class's first init, unless the class has words of its own.
inline constexpr const char* SERVER_NOT_INIT_TEXT = "Not Init!";

class CServerRequest
{
public:
    CServerRequest() = delete;

    // POST, blocking; 0 with the reply body, or the transport's code (reply then unusable).
    static int Send(const std::string& url, const std::string& header, const std::string& body,
                    std::string& reply);
    // POST, asynchronous through CServerCallBack::AsyncServerCallback; the transport's start result.
    static int Start(const std::string& url, const std::string& header, const std::string& body, void* key,
                     void* user);

    // The not-initialised check of a class's request: false, with text logged at ERROR, before the
    // class's first init. Operations reach it through CServerOperation (ServerOperation.h).
    static bool CheckInit(const tagServerBlock& block, const char* function,
                          const char* text = SERVER_NOT_INIT_TEXT);
    // Converts body (system code page, declaration included) to UTF-8 and posts it to the block's
    // address + path with the block's header: started (Start) when async, else sent (Send).
    static int Post(const tagServerBlock& block, const char* path, const std::string& body, bool async,
                    void* key, void* user, std::string& reply);
    // Post, and for a blocking exchange that succeeded the class's reader: parse(reply) with the reply as
    // received. A started or failed exchange gives Post's result.
    template <class Parse>
    static int Exchange(const tagServerBlock& block, const char* path, const std::string& body, bool async,
                        void* key, void* user, Parse parse)
    {
        std::string reply;
        const int result = Post(block, path, body, async, key, user, reply);
        if (async || result != 0)
            return result;
        return parse(reply);
    }

    // A whole decimal number in int's range; false (value left alone) for an empty text, anything
    // behind the digits, or a value out of range.
    static bool DecimalValue(const std::string& text, int& value);

    // Loads reply (already in the system code page) into xml, positioned on the root "result", and
    // returns its "resultCode", with "desc" into *desc when desc is given. SERVER_PARSE_ERROR without the
    // root or when the code is not a decimal number (a reply that says nothing is no success).
    static int ReadResult(const std::string& reply, CMarkup& xml, std::string* desc);
};
