// CServerFrame: the request frame that the cloud-disk and messaging classes share (CICatalog, CIContent,
// CIUploadAndDownload, CIShare, CIOutLink, CIMsg, CIEvent, CILog, CIMarket, ...); the account layer's
// CIUser, CIBrume_user and CNotify take their init from it too.
//
// It extends the account layer's pattern rather than standing beside it: a class's session is a
// tagServerBlock (user, service address, header block), replaced whole by its init and copied whole by
// every request under CServerBlock's lock, so a sign-in or a token refresh never shows a request half a
// header; the not-initialised check is CServerRequest::CheckInit. Every request operation opens with a
// CServerOperation (ServerOperation.h): trace, session copy, that check and the document's root. What
// the frame adds is what these classes have in common beyond the account layer:
//
//   init:    Init(function, block, session values, the class's composer of its header lines)
//            logs user and address (never the token), builds the Authorization line and stores the block
//   request: XmlBody(prolog, document) -> UTF-8 body, converted once
//            tagServerPost (path, body, ignore-event line, extra lines, device id for the transport)
//            Post(block, post, async, key, user, reply): blocking (reply for the class's parser) or
//            started with CServerCallBack::AsyncServerCallback as completion routine; Exchange adds
//            the class's reader for a blocking reply
//   reply:   ReadResult: root "result" and its resultCode; a reply without either is -50, never success
//
// Each class keeps its own call shapes (callback form, boolean form, blocking only) and its own
// not-initialised value; the frame holds no per-request state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CMarkup;
struct tagServerBlock;

// What an init receives (the session id is empty when CAas::InitServer calls it).
struct tagServerSessionArgs
{
    std::string strUser;
    std::string strAddress;
    std::string strToken;
    std::string strDeviceID;
    std::string strSessionID;
};

// The lines a class composes its header block from, each a complete line ending in CR LF.
struct tagServerHeaderLines
{
    std::string strAuthorization; // "Authorization:Basic " + Base64("pc:" + user + ":" + token)
    std::string strSessionID;     // "x-app-sessionid: " + id, or empty for an empty session id
    std::string strDeviceID;      // "x-deviceID: " + id (also for an empty id)
    std::string strChannel;       // CAas::GetChannelSrcHeader()
    std::string strUserAgent;     // CAas::GetUserAgent(): one or more lines
};

// One request of a server class.
struct tagServerPost
{
    std::string strPath;        // interface path, behind the block's service address
    std::string strBody;        // as sent: XmlBody's UTF-8 text
    bool bIgnoreEvent = false;  // "x-EventID:IGNORE_EVENT\r\n" behind the header block
    std::string strExtraHeader; // complete lines behind the block (and the ignore-event line)
    // Handed to the transport: when not empty it rewrites the block's x-deviceID and channel lines.
    std::string strDeviceID;
};

class CServerFrame
{
public:
    using ComposeHeader = std::string (*)(const tagServerHeaderLines& lines);

    // The prologs in front of request documents.
    static constexpr const char* kPrologStandalone =
        "<?xml version='1.0' encoding='UTF-8' standalone='no' ?>\r\n";
    static constexpr const char* kProlog = "<?xml version='1.0' encoding='UTF-8'?>\r\n";
    static constexpr const char* kIgnoreEventLine = "x-EventID:IGNORE_EVENT\r\n";

    CServerFrame() = delete;

    // The init of a server class: logs user and address at INFO (the token only by its length),
    // composes the header block from the session's lines and stores {user, address, block} into
    // target whole. When the credential cannot be encoded the previous session stays (logged).
    static void Init(const char* function, tagServerBlock& target, const tagServerSessionArgs& args,
                     ComposeHeader compose);
    // The lines of Init, for classes that compose a block outside it; false when the credential could
    // not be encoded.
    static bool HeaderLines(const tagServerSessionArgs& args, tagServerHeaderLines& lines);

    // prolog + document, converted from the system code page to UTF-8 exactly once.
    static std::string XmlBody(const char* prolog, const CMarkup& xml);
    // Under the main element: <listName length="n"><itemName>entry</itemName>...</listName>, added
    // behind the child position; the list becomes the child position.
    static void AddList(CMarkup& xml, const std::string& listName, const std::string& itemName,
                        const std::vector<std::string>& items);

    // The header a request is sent with: the block, the ignore-event line, the extra lines.
    static std::string Header(const tagServerBlock& block, const tagServerPost& post);
    // POST to the block's address + path. Blocking (async false): the transport's status, and the reply
    // as received (UTF-8) when it is 0. Asynchronous: the start result; the completion reaches
    // CServerCallBack::AsyncServerCallback with key and user, and reply is left alone.
    static int Post(const tagServerBlock& block, const tagServerPost& post, bool async, void* key, void* user,
                    std::string& reply);
    // Post, and for a blocking exchange that succeeded the class's reader: parse(reply) with the reply as
    // received. A started or failed exchange gives Post's result.
    template <class Parse>
    static int Exchange(const tagServerBlock& block, const tagServerPost& post, bool async, void* key,
                        void* user, Parse parse)
    {
        std::string reply;
        const int result = Post(block, post, async, key, user, reply);
        if (async || result != 0)
            return result;
        return parse(reply);
    }

    // Loads reply (already in the system code page) positioned on its root "result" and returns the
    // resultCode: -50 without the root ("Parse Error!" at INFO, as function) or when the code is
    // missing or not a decimal number.
    static int ReadResult(const std::string& reply, CMarkup& xml, const char* function);
    // The C rules of atoi (blanks, sign, leading digits; 0 without digits), clamped to int; Atoi64
    // saturates at int64_t's bounds rather than wrapping.
    static int Atoi(const std::string& text);
    static int64_t Atoi64(const std::string& text);
    // Now as the servers write times: yyyyMMddHHmmss, local time ("" when the clock cannot be read).
    static std::string LocalStamp();
};
