// CServerBlock: the per-class session of the server-interface classes (CIUser, CIBrume_user, CNotify
// and the cloud-disk and messaging classes): the user and service address of the last init and the
// request header block built from them, and the lines every block is made of.
//
// Inits run inside CAas::InitServer, possibly on a transport thread, while requests of other threads
// read the block; one lock shared by all classes (g_alockHttpHeader) covers every store and every copy,
// so a request never sees half of an init.
#pragma once

#include <string>

struct tagServerBlock
{
    std::string m_strUser;
    std::string m_strOseUrl;
    std::string m_strHttpHeader;
    bool m_bIsInit = false; // false until the first init; never cleared
};

class CServerBlock
{
public:
    CServerBlock() = delete;

    // Replaces target with value (m_bIsInit set) under the shared lock.
    static void Store(tagServerBlock& target, tagServerBlock value);
    // A copy of source taken under the shared lock.
    static tagServerBlock Load(const tagServerBlock& source);

    // "Authorization:Basic " + Base64("pc:" + user + ":" + token) + "\r\n"; false when the text cannot
    // be encoded (the credential is never sent in the clear).
    static bool AuthorizationLine(const std::string& user, const std::string& token, std::string& line);
    // Base64 of text; false when no buffer could be had.
    static bool Base64Text(const std::string& text, std::string& out);
    // Cuts the first occurrence of line out of block, if any.
    static void RemoveFirst(std::string& block, const std::string& line);
    // The INFO line of an init; the token's length only.
    static void LogInit(const char* function, const std::string& user, const std::string& address,
                        const std::string& token);
};
