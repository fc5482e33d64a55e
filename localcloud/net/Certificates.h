// The local cloud's private test CA and its server certificate for 127.0.0.1, ::1 and localhost.
// Made with OpenSSL on the first start and kept in the data folder (keys mode 0600); later starts
// reuse them, so a client configured with the CA file keeps trusting the server. A server certificate
// that expires within a day, or that the CA did not sign, is made anew; a broken CA makes both anew.
#pragma once

#include <string>

namespace localcloud {

struct CCertificateFiles
{
    std::string caCert;
    std::string caKey;
    std::string serverCert;
    std::string serverKey;
};

class CCertificates
{
public:
    // 0 with the four paths filled, or -1 with a reason in error.
    static int Ensure(const std::string& folder, CCertificateFiles& files, std::string& error);
};

} // namespace localcloud
