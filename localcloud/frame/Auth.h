// Who is calling: the "Authorization:Basic" credential of the client's requests checked against the
// sessions, and the control token of the test-control routes.
//
// Credential forms: Base64 of "pc:" + account + ":" + token (the server classes' header block), and
// Base64 of account + ":" + token (the upload transfer header, the app-password service). The token
// must be a live session of exactly that account. The push service's SASL credential (mechanism TOKEN)
// is Base64 of "pc:" + account + "@" + domain + ":" + token.
#pragma once

#include <string>

namespace localcloud {

class CRequest;
class CSessions;
struct CCaller;

struct CCredential
{
    std::string account;
    std::string token;
    bool pcPrefix = false;
};

class CAuth
{
public:
    CAuth(CSessions& sessions, std::string controlToken)
        : m_sessions(sessions), m_controlToken(std::move(controlToken))
    {
    }

    // Parses an Authorization value ("Basic <base64>"); false when it is not one of the forms.
    static bool ParseBasic(const std::string& value, CCredential& out);
    // Parses a push credential (its Base64 text); false when it is not of that form.
    static bool ParsePushCredential(const std::string& encoded, CCredential& out, std::string& domain);
    // 0 with caller filled, or kResultAuthFailed.
    int CheckSession(const CRequest& request, CCaller& caller) const;
    // True for a loopback request carrying the control token in "X-LocalCloud-Control-Token".
    bool CheckControl(const CRequest& request) const;

    static std::string Base64Decode(const std::string& text, bool& ok);
    static std::string Base64Encode(const std::string& data);

private:
    CSessions& m_sessions;
    std::string m_controlToken;
};

} // namespace localcloud
