// The local cloud's sign-in certificate: the certificate under whose public key a client enciphers the
// credential sign-in's session key ("x-SKey"), handed out by "/varrow/getCert.do" with the chain above
// it. Its key is RSA (the exchange uses RSA-OAEP with SHA-256) and the local cloud's test CA signs it,
// so a client that holds that CA as its root ("base.pem", or its CA bundle) accepts the chain.
//
// Kept as certs/signin.pem and certs/signin.key (0600) beside the test CA. Loaded, or made when missing,
// not signed by the current CA, or within a day of its end, on first use (an RSA key takes a moment to
// make, and most runs of the local cloud never need it); made anew on Renew (tests of stale
// certificates). Any thread may use it.
#pragma once

#include <memory>
#include <mutex>
#include <string>

typedef struct evp_pkey_st EVP_PKEY;

namespace localcloud {

class CAasSigningCert
{
public:
    CAasSigningCert();
    ~CAasSigningCert();

    // The folder that holds the test CA (ca.pem, ca.key) and the sign-in certificate.
    void SetFolder(const std::string& certsFolder);
    // A new key and certificate, whatever the old ones were; 0, or -1 with a reason in error.
    int Renew(std::string& error);

    bool Ready() const;
    // The certificate's PEM followed by the CA's.
    std::string ChainPem() const;
    // The start of validity as yyyyMMddHHmmss (UTC): the text the client stores and sends back.
    std::string NotBefore() const;
    // Deciphers the Base64 text of an RSA-OAEP (SHA-256) enciphered session key.
    bool OpenSessionKey(const std::string& sealedBase64, std::string& key) const;

private:
    // Loads or makes the certificate; both under m_lock.
    bool EnsureLocked() const;
    bool Make(std::string& error) const;

    mutable std::mutex m_lock;
    std::string m_strFolder;
    mutable std::string m_strChain;
    mutable std::string m_strNotBefore;
    mutable std::shared_ptr<EVP_PKEY> m_key;
};

} // namespace localcloud
