// The certificate library of the credential sign-in's encrypted exchange: the six functions the
// service library binds by name (CCertVerifyDll), over OpenSSL. Callers give the output buffers and
// their sizes; every length is an int, in/out where it is a pointer.
//
// Formats fixed with the server side (the local cloud builds its own counterpart):
//  - the session key is enciphered with RSA-OAEP (SHA-256, MGF1 SHA-256) under the public key of a
//    certificate and written as Base64 without line breaks, so it can stand in a header line;
//  - bodies are AES-128-ECB with PKCS#7 padding, raw bytes;
//  - the not-before time is the text the certificate download stored in the registry store.
//
// Verify trusts only a root the client holds itself: a listed file named "base.pem", else the
// fallback root set with SetVerifyRoot. Every other listed certificate is an untrusted intermediate,
// so certificates that came from the server they are meant to authenticate never vouch for
// themselves. Nothing here throws; failures are the results below.
#pragma once

#include <cstddef>
#include <string>

namespace plat {

// Fills *length bytes (at most bits / 8) of key from the system's generator; *length receives the
// count written. 1, or 0 when the generator failed (*length is then 0).
int GeneryRandKey(unsigned char* key, int* length, int bits);
// 1 when the certificate at certPath chains through the listed certificates (count paths, each ended
// by a zero byte) to a trusted root and every certificate of the chain is within its validity.
int Verify(const char* certPath, int count, const char* certList);
// Copies the value valueName of key keyPath (user hive first, then machine hive) into out, which
// holds 64 bytes: at most 63 characters and a terminating zero. Non-zero when out holds a time.
unsigned char GetNotBeforeTm(char* out, const char* keyPath, const char* valueName);
// Enciphers data with the public key of the certificate at certPath; out receives the Base64 text
// and a terminating zero, *length (in: the size of out) the text's length. Non-zero on success.
unsigned char EnecyptDataByCertPublicKey(unsigned char* out, int* length, const unsigned char* data,
                                         int dataLength, const char* certPath);
// AES-128-ECB with PKCS#7 padding; *length is in: the size of out, out: the bytes written. keyLength
// must be 16. Exactly 1 on success, 0 otherwise (a short buffer, a bad key, bad padding).
unsigned char AESEncrypECBData(unsigned char* out, int* length, const unsigned char* data, int dataLength,
                               const unsigned char* key, int keyLength);
unsigned char AESDecryptECBData(unsigned char* out, int* length, const unsigned char* data, int dataLength,
                                const unsigned char* key, int keyLength);

// The root Verify trusts when the list holds no "base.pem" (a PEM file, several certificates
// allowed); empty: none. Any thread may set it.
void SetVerifyRoot(const std::string& path);

// The functions above by their exported names, for the binding that looks them up by name.
struct tagCertVerifyExport
{
    const char* szName;
    void* pAddress;
};
const tagCertVerifyExport* CertVerifyExports(size_t& count);

} // namespace plat
