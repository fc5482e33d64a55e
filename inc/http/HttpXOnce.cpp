// CHttpX's once map: the signing text of once-signed request bodies, so that a body sent again gets a
// fresh nonce and signature (dealOpOnce). The transport itself never resends; callers that resend a
// signed body call dealOpOnce on it first.
#include "inc/http/HttpX.h"

#include "Logger/FuncTrace.h"
#include "inc/toolsHelp/Sha1.h"
#include "inc/toolsHelp/StringCoding.h"
#include "inc/toolsHelp/ToolsHelp.h"
#include "service/Log.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace {

constexpr size_t kNonceLength = 12;

std::mutex m_alockMapOnce; // guards m_mapOnce
// Keyed by the body in the form dealOpOnce looks up, that is after Utf8ToAnsi; a body stored in
// another form is not found.
std::map<std::string, std::string> m_mapOnce;

} // namespace

void CHttpX::AddOnceMap(const std::string& body, const std::string& signText)
{
    XLOG_FUNC_TRACE("CHttpX::AddOnceMap");
    std::lock_guard lock(m_alockMapOnce);
    m_mapOnce.emplace(body, signText); // an existing entry stays as it is
}

unsigned CHttpX::DeleteOnceMap(const std::string& body)
{
    XLOG_FUNC_TRACE("CHttpX::DeleteOnceMap");
    std::lock_guard lock(m_alockMapOnce);
    return static_cast<unsigned>(m_mapOnce.erase(body));
}

// Returns a copy, usable after the lock is released; an unknown body gives an empty string.
std::string CHttpX::FindOnceInMap(const std::string& body)
{
    XLOG_FUNC_TRACE("CHttpX::FindOnceInMap");
    std::lock_guard lock(m_alockMapOnce);
    const auto it = m_mapOnce.find(body);
    return it == m_mapOnce.end() ? std::string() : it->second;
}

// A body without "&once=" or without a map entry keeps its nonce and signature. A found entry is
// taken out, so it serves a single call, and the rewritten body is not stored here.
void CHttpX::dealOpOnce(std::string& body)
{
    XLOG_FUNC_TRACE("CHttpX::dealOpOnce");
    if (body.find("&once=") == std::string::npos)
        return;
    body = Utf8ToAnsi(body);
    try {
        const size_t p = body.find("&once=") + 6;
        std::string signText;
        if (p < body.size()) {
            std::lock_guard lock(m_alockMapOnce);
            const auto it = m_mapOnce.find(body);
            if (it != m_mapOnce.end()) {
                signText = it->second;
                m_mapOnce.erase(it);
            }
        }
        if (!signText.empty()) {
            std::string nonce;
            const size_t q = signText.find("once=");
            // The nonce is replaced only if the text goes on after it and the new one has exactly
            // 12 characters: with "once=" at 0, the text needs at least 18. Otherwise nonce is
            // emptied and the old one stays in both signing text and body, so that they agree.
            if (q != std::string::npos && q + 5 + kNonceLength < signText.size() &&
                CToolsHelp::GetMD5_GUID(nonce) && nonce.size() == kNonceLength)
                signText.replace(q + 5, kNonceLength, nonce);
            else
                nonce.clear();
            // Hashed after the swap, so the digest covers the nonce that goes into the body.
            const std::string digest = Sha1Hex(signText, false);
            const size_t sig = body.find("&signature=");
            if (sig != std::string::npos) {
                // The search starts past the signature's own '&'; a signature at the end of the
                // body has none after it.
                size_t end = body.find('&', sig + 1);
                if (end == std::string::npos)
                    end = body.size();
                body.replace(sig, end - sig, "&signature=" + digest);
                if (!nonce.empty())
                    body.replace(p, std::min(kNonceLength, body.size() - p), nonce);
                CLog::Instance()->Log(CLOG_TRACE, __FILE__, __LINE__, "CHttpX::dealOpOnce", "ReSend %s",
                                      body.c_str());
            }
        }
    } catch (...) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CHttpX::dealOpOnce", "&once= deal !!!");
    }
    // Also reached after an exception, so the conversion above is reversed on that path too.
    body = AnsiToUtf8(body);
}
