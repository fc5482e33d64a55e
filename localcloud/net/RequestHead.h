// Rewrites the head of each incoming request before cpp-httplib parses it, so that the library only
// frames the bytes and the local cloud's own frame interprets them:
//
// - a request with a body (Content-Length above 0, or chunked) becomes POST, one without becomes GET
//   (HEAD stays HEAD): the library reads bodies only for POST-like methods and knows no WebDAV
//   methods, while the client sends XML bodies with GET and CalDAV sends PROPFIND and REPORT;
// - Range, Content-Encoding and Content-Type are renamed, so the library neither cuts a reply to the
//   client's range, nor unpacks or refuses an encoded body, nor swallows a form body;
// - the original method and the renamed headers travel as "X-LocalCloud-Orig-..." headers, which
//   CHttpServer turns back into the original request; such headers sent by a client are dropped.
#pragma once

#include <string>

namespace localcloud {

class CRequestHead
{
public:
    static constexpr const char* kOrigPrefix = "X-LocalCloud-Orig-";
    static constexpr const char* kOrigMethod = "X-LocalCloud-Orig-Method";

    // head: request line and header lines up to and including the empty line (CRLF or LF).
    // False when it is not a request head; out is then unchanged.
    static bool Rewrite(const std::string& head, std::string& out);
};

} // namespace localcloud
