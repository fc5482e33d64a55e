// The local cloud's authentication server beside the password sign-in (AasLogin.cpp): what its routes
// share, and the files that add them. RegisterAas (Interfaces.h) makes one context and hands it to
// each file's routes:
//
//   AasCert.cpp        /varrow/getCert.do, /varrow/usr/puc/kestrel/testConnect.do
//   AasVerifyCode.cpp  /varrow/verfycode.do, /varrow/checkVersion.do
//   AasThirdLogin.cpp  /varrow/thirdlogin.do (encrypted over HTTP, plain over HTTPS)
//   AasLogout.cpp      sign-out, pass ticket, token refresh
//   AasControl.cpp     /localcloud/control/aas/...: credentials, client offer, certificate, counters
//
// Replies of this server are "root" documents with "return" (0 success, else the code) in the order
// the client reads them; refusals are plain <root><return>code</return></root>.
#pragma once

#include "localcloud/interfaces/AasSigningCert.h"
#include "localcloud/interfaces/AasStore.h"

#include <pugixml.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace localcloud {

class CCloud;
class CReply;
class CRouter;

// Return codes of the authentication server (the client shows its own texts for them).
enum EAasResult : int
{
    kAasAccountMissing = 9430,
    kAasWrongCredential = 9432,
    kAasClientOffer = 9434, // install the offered client first
    kAasCertificateOutdated = 9441,
    kAasPlainOverHttp = 9443, // a plain credential on the unencrypted port
};

// Requests the tests count.
enum class EAasCounter
{
    GetCert,
    ThirdLoginHttp,
    ThirdLoginHttps,
    Count_
};

class CAasContext
{
public:
    explicit CAasContext(CCloud& cloud);

    CCloud& Cloud() { return m_cloud; }
    CAasStore& Store() { return m_store; }
    CAasSigningCert& Cert() { return m_cert; }
    // The value shared with the client's settings (CSharedSettings), read at each call.
    std::string AppointCode() const;

    void Count(EAasCounter counter) { ++m_counters[static_cast<size_t>(counter)]; }
    int64_t Counted(EAasCounter counter) const { return m_counters[static_cast<size_t>(counter)]; }

private:
    CCloud& m_cloud;
    CAasStore m_store;
    CAasSigningCert m_cert;
    std::array<std::atomic<int64_t>, static_cast<size_t>(EAasCounter::Count_)> m_counters{};
};

// <root><return>code</return></root>
void AasRefuse(CReply& reply, int code);
// Appends <clientVersion> with the offer's eight children, in the order the client reads them.
void AddClientOffer(pugi::xml_node parent, const CClientOffer& offer);

void RegisterAasCert(CRouter& router, const std::shared_ptr<CAasContext>& context);
void RegisterAasVerifyCode(CRouter& router, const std::shared_ptr<CAasContext>& context);
void RegisterAasThirdLogin(CRouter& router, const std::shared_ptr<CAasContext>& context);
void RegisterAasLogout(CRouter& router, const std::shared_ptr<CAasContext>& context);
void RegisterAasControl(CRouter& router, const std::shared_ptr<CAasContext>& context);

} // namespace localcloud
