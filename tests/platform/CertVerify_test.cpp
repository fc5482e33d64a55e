// The certificate library of the credential sign-in (platform/certverify): the body cipher round trip
// and its bounds, the session key, the chain check that trusts only a root the client holds ("base.pem"
// or the configured fallback), the session key enciphered under a certificate as the server deciphers
// it, and the not-before time from the registry store (user hive first).
#include "TestCerts.h"

#include "platform/certverify/CertVerify.h"
#include "platform/registry/RegKey.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using platformtest::MakeTestCert;
using platformtest::TestCert;

const unsigned char kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

std::string Encrypt(const std::string& plain, int bufferSize, unsigned char* status = nullptr)
{
    std::vector<unsigned char> out(static_cast<size_t>(bufferSize), 0);
    int length = bufferSize;
    const unsigned char ok =
        plat::AESEncrypECBData(out.data(), &length, reinterpret_cast<const unsigned char*>(plain.data()),
                               static_cast<int>(plain.size()), kKey, 16);
    if (status)
        *status = ok;
    return ok ? std::string(out.begin(), out.begin() + length) : std::string();
}

TEST(CertVerifyCipher, BodiesRoundTripWithinTheCallersBuffers)
{
    for (const std::string& plain : {std::string(), std::string("a"), std::string(16, 'x'),
                                     std::string("<root><msisdn>13800138000</msisdn></root>")}) {
        // The caller's buffer for the cipher is the body's length + 17, for the plain text + 16.
        const std::string cipher = Encrypt(plain, static_cast<int>(plain.size()) + 17);
        ASSERT_EQ(cipher.size() % 16, 0u);
        ASSERT_GT(cipher.size(), plain.size());
        std::vector<unsigned char> back(cipher.size() + 16, 0);
        int length = static_cast<int>(back.size());
        ASSERT_EQ(plat::AESDecryptECBData(back.data(), &length,
                                          reinterpret_cast<const unsigned char*>(cipher.data()),
                                          static_cast<int>(cipher.size()), kKey, 16),
                  1);
        EXPECT_EQ(std::string(back.begin(), back.begin() + length), plain);
    }
}

TEST(CertVerifyCipher, RefusesShortBuffersBadKeysAndBadCipherText)
{
    unsigned char status = 9;
    EXPECT_TRUE(Encrypt(std::string(16, 'x'), 16, &status).empty()); // 32 bytes needed
    EXPECT_EQ(status, 0);

    unsigned char out[64] = {};
    int length = sizeof out;
    const unsigned char data[16] = {};
    EXPECT_EQ(plat::AESEncrypECBData(out, &length, data, 16, kKey, 15), 0); // a 15-byte key
    length = sizeof out;
    EXPECT_EQ(plat::AESDecryptECBData(out, &length, data, 15, kKey, 16), 0); // not whole blocks
    // A block that deciphers to bad padding (a wrong key, a cut reply) is refused, not returned.
    const std::string cipher = Encrypt("payload", 64);
    unsigned char otherKey[16] = {};
    length = sizeof out;
    EXPECT_EQ(plat::AESDecryptECBData(out, &length, reinterpret_cast<const unsigned char*>(cipher.data()),
                                      static_cast<int>(cipher.size()), otherKey, 16),
              0);
}

TEST(CertVerifyCipher, SessionKeysAreFreshSixteenBytes)
{
    unsigned char first[16] = {};
    unsigned char second[16] = {};
    int length = 16;
    plat::GeneryRandKey(first, &length, 128);
    EXPECT_EQ(length, 16);
    length = 16;
    plat::GeneryRandKey(second, &length, 128);
    EXPECT_NE(std::memcmp(first, second, 16), 0);
}

class CertChain : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // RSA only where the session key is enciphered: EC keys are made much faster.
        m_ca = MakeTestCert("root", platformtest::NewEcKey(), nullptr, true);
        m_leaf = MakeTestCert("sign-in", platformtest::NewRsaKey(), &m_ca, false);
        m_leafPath = Write("0000.pem", m_leaf);
    }
    void TearDown() override { plat::SetVerifyRoot(""); }

    std::string Write(const std::string& name, const TestCert& cert)
    {
        const std::string path = m_dir.File(name);
        testsupport::WriteFile(path, platformtest::CertPem(cert));
        return path;
    }

    static int VerifyList(const std::string& first, const std::vector<std::string>& others)
    {
        std::string list;
        for (const std::string& path : others)
            list.append(path).push_back('\0');
        list.push_back('\0');
        return plat::Verify(first.c_str(), static_cast<int>(others.size()), list.data());
    }

    testsupport::TempDir m_dir;
    TestCert m_ca;
    TestCert m_leaf;
    std::string m_leafPath;
};

TEST_F(CertChain, TrustsOnlyARootTheClientHolds)
{
    const std::string base = Write("base.pem", m_ca);
    EXPECT_EQ(VerifyList(m_leafPath, {base}), 1);
    // The same CA handed out as a downloaded certificate vouches for nothing.
    const std::string downloaded = Write("0001.pem", m_ca);
    EXPECT_EQ(VerifyList(m_leafPath, {downloaded}), 0);
    // Without any root, and with no certificate at all, nothing is valid.
    EXPECT_EQ(VerifyList(m_leafPath, {}), 0);
    EXPECT_EQ(VerifyList("", {}), 0);
    // The fallback root stands in for a missing base.pem.
    plat::SetVerifyRoot(downloaded);
    EXPECT_EQ(VerifyList(m_leafPath, {}), 1);
}

TEST_F(CertChain, ChecksIntermediatesSignaturesAndValidity)
{
    const TestCert intermediate = MakeTestCert("intermediate", platformtest::NewEcKey(), &m_ca, true);
    const TestCert leaf = MakeTestCert("sign-in", platformtest::NewEcKey(), &intermediate, false);
    const std::string leafPath = Write("0000.pem", leaf);
    const std::string base = Write("base.pem", m_ca);
    EXPECT_EQ(VerifyList(leafPath, {Write("0001.pem", intermediate), base}), 1);
    EXPECT_EQ(VerifyList(leafPath, {base}), 0); // the intermediate is missing

    const TestCert stranger = MakeTestCert("other root", platformtest::NewEcKey(), nullptr, true);
    const TestCert foreign = MakeTestCert("sign-in", platformtest::NewEcKey(), &stranger, false);
    EXPECT_EQ(VerifyList(Write("foreign.pem", foreign), {base}), 0);

    const TestCert expired = MakeTestCert("sign-in", platformtest::NewEcKey(), &m_ca, false, -30, -1);
    const TestCert future = MakeTestCert("sign-in", platformtest::NewEcKey(), &m_ca, false, 2, 30);
    EXPECT_EQ(VerifyList(Write("expired.pem", expired), {base}), 0);
    EXPECT_EQ(VerifyList(Write("future.pem", future), {base}), 0);
}

TEST_F(CertChain, SessionKeyIsHeaderSafeAndOpensWithTheCertificatesKey)
{
    unsigned char out[16 + 1024] = {};
    int length = sizeof out;
    ASSERT_EQ(plat::EnecyptDataByCertPublicKey(out, &length, kKey, 16, m_leafPath.c_str()), 1);
    const std::string text(reinterpret_cast<const char*>(out), static_cast<size_t>(length));
    EXPECT_EQ(text.find_first_of("\r\n :"), std::string::npos);
    EXPECT_EQ(platformtest::RsaOaepDecrypt(m_leaf.key.get(), platformtest::Base64Decode(text)),
              std::string(reinterpret_cast<const char*>(kKey), 16));

    length = 100; // less than the Base64 text of a 2048-bit cipher
    EXPECT_EQ(plat::EnecyptDataByCertPublicKey(out, &length, kKey, 16, m_leafPath.c_str()), 0);
    // Only RSA certificates carry the session key; a missing file carries nothing.
    const std::string ecPath = Write("ec.pem", MakeTestCert("ec", platformtest::NewEcKey(), &m_ca, false));
    length = sizeof out;
    EXPECT_EQ(plat::EnecyptDataByCertPublicKey(out, &length, kKey, 16, ecPath.c_str()), 0);
    EXPECT_EQ(plat::EnecyptDataByCertPublicKey(out, &length, kKey, 16, m_dir.File("none.pem").c_str()), 0);
}

TEST(CertVerifyNotBefore, ReadsTheUserHiveFirstThenTheMachineHive)
{
    const char* path = "SOFTWARE\\Quorlane\\TansyCertTest";
    char time[64] = {};
    EXPECT_EQ(plat::GetNotBeforeTm(time, path, "CertNotBefore"), 0);

    plat::RegKey machine;
    ASSERT_EQ(machine.Create(plat::RegHive::LocalMachine, path), plat::kErrorSuccess);
    ASSERT_EQ(machine.SetString("CertNotBefore", "20240101000000"), plat::kErrorSuccess);
    ASSERT_EQ(plat::GetNotBeforeTm(time, path, "CertNotBefore"), 1);
    EXPECT_STREQ(time, "20240101000000");

    plat::RegKey user;
    ASSERT_EQ(user.Create(plat::RegHive::CurrentUser, path), plat::kErrorSuccess);
    ASSERT_EQ(user.SetString("CertNotBefore", "20250101000000"), plat::kErrorSuccess);
    ASSERT_EQ(plat::GetNotBeforeTm(time, path, "CertNotBefore"), 1);
    EXPECT_STREQ(time, "20250101000000");

    // More than the 63 characters the caller's buffer holds is no time.
    ASSERT_EQ(user.SetString("CertNotBefore", std::string(64, '1')), plat::kErrorSuccess);
    ASSERT_EQ(machine.DeleteValue("CertNotBefore"), plat::kErrorSuccess);
    EXPECT_EQ(plat::GetNotBeforeTm(time, path, "CertNotBefore"), 0);
    user.DeleteKey("");
    machine.DeleteKey("");
}

} // namespace
