// A small blocking HTTP client for tests (libcurl): any method, a body also with GET, extra header
// lines as given, and HTTPS that trusts a given CA file (never verification switched off).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct HttpRequest
{
    std::string method = "GET";
    std::string url;
    // Whole header lines, e.g. "x-EventID:IGNORE_EVENT".
    std::vector<std::string> headers;
    // Sent whenever not empty, whatever the method.
    std::string body;
    // CA file to trust for https; empty: the system's store.
    std::string caFile;
    long timeoutSeconds = 60;
};

struct HttpReply
{
    // libcurl's result: 0 when a reply arrived completely (whatever its status).
    int curlCode = -1;
    std::string error;
    long status = 0;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;

    bool Ok() const { return curlCode == 0; }
    // The first reply header of that name (any case), "" when absent.
    std::string Header(const std::string& name) const;
};

HttpReply HttpSend(const HttpRequest& request);

// Standard Base64 of bytes, padded (credential lines, MMS parts, expected header blocks).
std::string Base64(const std::string& bytes);

// "Authorization:Basic " + Base64 of "pc:" + account + ":" + token (without "pc:" when pcPrefix is
// false), as the client's header blocks write it.
std::string BasicAuthHeader(const std::string& account, const std::string& token, bool pcPrefix = true);

} // namespace testsupport
