// The ciphers and digests of the local cloud's authentication-server routes, the server's own code for
// its side of the exchange: AES-128-ECB with PKCS#7 padding for the credential sign-in's bodies and
// replies, uppercase hexadecimal text, and the MD5 / SHA-1 / SHA-256 digests the requests carry.
#pragma once

#include <string>

namespace localcloud {

class CAasCipher
{
public:
    // AES-128-ECB of data under the first 16 bytes of key; false when the key is short, the cipher
    // text is not whole blocks, or the padding is wrong.
    static bool Encrypt(const std::string& key, const std::string& data, std::string& out);
    static bool Decrypt(const std::string& key, const std::string& data, std::string& out);

    static std::string UpperHex(const std::string& bytes);
    static std::string Md5Hex(const std::string& text);
    static std::string Sha1Hex(const std::string& text);
    static std::string Sha256Hex(const std::string& text);
};

} // namespace localcloud
