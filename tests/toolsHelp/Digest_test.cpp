// MD5, SHA-1, SHA-256 and AES-128 against the published test vectors, the context records' byte-copy
// and seed rules, digest hex case, and the deciphering step of the sign-in replies.
#include "inc/toolsHelp/Aes.h"
#include "inc/toolsHelp/DigestHex.h"
#include "inc/toolsHelp/Md5.h"
#include "inc/toolsHelp/Sha1.h"
#include "inc/toolsHelp/Sha256.h"
#include "inc/toolsHelp/StringCoding.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <vector>

namespace {

// Runs the one-call SHA256Digest and returns lowercase hex, the form in which the expected values
// are written.
std::string Sha256Hex(const std::string& text)
{
    unsigned char digest[32];
    SHA256Digest(digest, text.data(), static_cast<uint32_t>(text.size()));
    return DigestToHex(digest, 32, false);
}

// 1,000,000 bytes are exactly 15,625 blocks of 64, so the padding falls into a block of its own.
const std::string kMillionA(1000000, 'a');
// These 56 bytes leave no room in the first 64-byte block for the padding byte and the 8-byte
// length (56 + 1 + 8 = 65), which forces a second block.
const std::string k448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

// Encrypts whole blocks with AES-128-ECB and no padding, to make cipher texts for the tests.
std::string EncryptEcb(const std::string& plain, const std::string& key)
{
    // The key must hold at least 16 bytes, because the cipher reads that many from the pointer
    // whatever the string's length.
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                       nullptr);
    // Without padding the cipher text is exactly as long as the plain text, so the plain text must
    // be a multiple of 16 bytes. This lets the tests put their own padding, valid or not, into the
    // last block.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    // One spare block gives OpenSSL room while it writes; the resize below cuts the string back to
    // the bytes really produced.
    std::string out(plain.size() + 16, '\0');
    int n = 0, tail = 0;
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                      reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(n + tail));
    return out;
}

} // namespace

TEST(Digest, Md5MatchesRfc1321TestSuite)
{
    const struct
    {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // Passing false asks for lowercase, which the expected strings use; the default is uppercase.
    for (const auto& c : cases)
        EXPECT_EQ(Md5Hex(c.input, false), c.digest) << c.input;
    EXPECT_EQ(Md5Hex("abc"), "900150983CD24FB0D6963F7D28E17F72"); // the services' uppercase form
}

TEST(Digest, Sha1AndSha256MatchFips180Vectors)
{
    EXPECT_EQ(Sha1Hex("", false), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(Sha1Hex("abc", false), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Sha1Hex(k448, false), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(Sha1Hex(kMillionA, false), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");

    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Sha256Hex(k448), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(Sha256Hex(kMillionA), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// Feeding in pieces that straddle the 64-byte blocks in every way must give the one-piece digest.
TEST(Digest, PiecewiseUpdatesEqualOneUpdate)
{
    std::string data;
    for (int i = 0; i < 300; ++i)
        data += static_cast<char>(i * 7);
    // 55 and 56 lie on either side of the point where padding needs another block, 63 to 65
    // surround the block size, and 129 covers two blocks and one byte in a single call.
    for (const size_t piece : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 129u}) {
        MD5_CTX md5;
        MD5Init(&md5, 0);
        SHA1_CTX sha1;
        SHA1Init(&sha1);
        for (size_t at = 0; at < data.size(); at += piece) {
            // The last piece is usually shorter: with pieces of 65, four calls take 260 bytes and
            // the fifth takes the remaining 40.
            const auto n = static_cast<uint32_t>(std::min(piece, data.size() - at));
            MD5Update(&md5, data.data() + at, n);
            SHA1Update(&sha1, data.data() + at, n);
        }
        // MD5Final leaves its result in the context's own digest field, while SHA1Final writes to
        // a separate 20-byte array.
        MD5Final(&md5);
        unsigned char sha1Digest[20];
        SHA1Final(&sha1, sha1Digest);
        EXPECT_EQ(DigestToHex(md5.digest, 16, false), Md5Hex(data, false)) << piece;
        EXPECT_EQ(DigestToHex(sha1Digest, 20, false), Sha1Hex(data, false)) << piece;
    }
}

TEST(Digest, Md5ContextIsAPlainRecordAndTheSeedOffsetsTheState)
{
    MD5_CTX finished;
    MD5Init(&finished, 0);
    MD5Update(&finished, "abc", 3);
    MD5Final(&finished);
    MD5_CTX copy;
    std::memcpy(&copy, &finished, sizeof copy); // kept and copied out later, as the sign-in does
    EXPECT_EQ(DigestToHex(copy.digest, 16, false), "900150983cd24fb0d6963f7d28e17f72");

    MD5_CTX seeded;
    // Seed 0 gives the standard start values. Seed 2 adds 22, 142, 74 and 194 to the four state
    // words, which is 11, 71, 37 and 97 times the seed. The words are checked before any data goes
    // in, as processing a block overwrites them.
    MD5Init(&seeded, 2);
    EXPECT_EQ(seeded.state[0], 0x67452301u + 22u);
    EXPECT_EQ(seeded.state[1], 0xEFCDAB89u + 142u);
    EXPECT_EQ(seeded.state[2], 0x98BADCFEu + 74u);
    EXPECT_EQ(seeded.state[3], 0x10325476u + 194u);
    MD5Update(&seeded, "abc", 3);
    MD5Final(&seeded);
    // The shifted start state carries through to the end, so the same "abc" no longer gives the
    // standard digest.
    EXPECT_NE(DigestToHex(seeded.digest, 16, false), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Digest, HexIsUpperCaseUnlessAskedForTheSignatureForm)
{
    const unsigned char bytes[] = {0x00, 0xAB, 0x5f};
    // The zero byte must give two digits; dropping leading zeros would shorten the text.
    EXPECT_EQ(DigestToHex(bytes, 3), "00AB5F");
    EXPECT_EQ(DigestToHex(bytes, 3, false), "00ab5f");
}

TEST(Aes, DecryptsFips197Vectors)
{
    const struct
    {
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
         "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
         "3925841d02dc09fbdc118597196a0b32"},
    };
    for (const auto& c : cases) {
        const std::string key = HexToBytes(c.key);
        // The same cipher block twice must give the same plain block twice. With chaining, the
        // second result would also depend on the first cipher block.
        const std::string cipher = HexToBytes(c.cipher) + HexToBytes(c.cipher); // two blocks, no chaining
        AES_CTX context;
        AesDecryptInit(&context, 0, reinterpret_cast<const unsigned char*>(key.data()), nullptr);
        EXPECT_EQ(context.blockSize, 16);
        std::string plain(cipher.size(), '\0');
        AesDecryptBlocks(&context, reinterpret_cast<unsigned char*>(plain.data()),
                         reinterpret_cast<const unsigned char*>(cipher.data()),
                         static_cast<int32_t>(cipher.size()));
        EXPECT_EQ(BytesToHex(plain), std::string(c.plain) + c.plain);
    }
}

// AES-128 has eleven round keys of four words, 44 words in all: the first is at index 0 and the
// last at 40. Only these two are compared, because the equivalent inverse cipher also transforms
// the nine inner keys, so they are not plain copies of the encryption keys.
TEST(Aes, DecryptionKeysAreTheEncryptionKeysInInverseOrder)
{
    const std::string key = HexToBytes("2b7e151628aed2a6abf7158809cf4f3c");
    AES_CTX context;
    AesDecryptInit(&context, 0, reinterpret_cast<const unsigned char*>(key.data()), nullptr);
    for (int i = 0; i < 4; ++i) { // the equivalent inverse cipher starts with the last round key
        EXPECT_EQ(context.drk[i], context.erk[40 + i]);
        EXPECT_EQ(context.drk[40 + i], context.erk[i]);
    }
    // Initialising with a null IV must leave the context's IV zeroed rather than unset.
    for (const unsigned char b : context.iv)
        EXPECT_EQ(b, 0);
}

TEST(Aes, CutOffBlockIsLeftAlone)
{
    const std::string key(16, 'k');
    // The cipher text is 19 bytes: one complete block and three bytes that cannot be deciphered.
    // AesDecryptBlocks handles the complete block and leaves the last three output bytes at '#'.
    const std::string cipher = EncryptEcb(std::string(16, 'p'), key) + "xyz";
    AES_CTX context;
    AesDecryptInit(&context, 0, reinterpret_cast<const unsigned char*>(key.data()), nullptr);
    std::string out(cipher.size(), '#');
    AesDecryptBlocks(&context, reinterpret_cast<unsigned char*>(out.data()),
                     reinterpret_cast<const unsigned char*>(cipher.data()),
                     static_cast<int32_t>(cipher.size()));
    EXPECT_EQ(out, std::string(16, 'p') + "###");
}

TEST(Aes, ReplyTextLosesZeroAndBlockPaddingOnly)
{
    const std::string keyText = "0123456789ABCDEF0123"; // only the first 16 characters serve
    const std::string key = keyText.substr(0, 16);
    const std::string full = "<r>0123456789ab</r>"; // 19 bytes
    const struct
    {
        // Each plain text is a multiple of 16 bytes, as EncryptEcb needs: the 19-byte reply takes
        // 13 more to reach 32, and 13 is also its PKCS#7 padding value, 0x0d. In the last case the
        // final byte 5 would need five such bytes at the end, but "lmno" stands before it, so
        // nothing is removed.
        std::string plain;
        std::string expected;
    } cases[] = {
        {full + std::string(13, '\0'), full},                                   // zero padding
        {full + std::string(13, '\x0d'), full},                                 // PKCS#7 padding
        {std::string(16, 'x') + std::string(16, '\x10'), std::string(16, 'x')}, // a whole padding block
        {std::string(32, 'y'), std::string(32, 'y')},   // a full last block, no zero byte
        {"abcdefghijklmno\x05", "abcdefghijklmno\x05"}, // a last byte that is no valid padding
    };
    for (const auto& c : cases) {
        // The text is appended, so the prefix must survive; DecodeBase64Exactly, by contrast,
        // replaces its output.
        std::string plain = "kept:";
        // Encrypting with the 16-character key and deciphering with the 20-character text shows
        // that the four extra characters have no effect.
        ASSERT_TRUE(AesDecryptEcbToText(EncryptEcb(c.plain, key), keyText, plain));
        EXPECT_EQ(plain, "kept:" + c.expected);
    }
}

TEST(Aes, ReplyTextRefusesShortKeyAndCutOffCipher)
{
    std::string plain = "kept";
    // Five characters are too few for the 16-byte key, so the call fails even though the 32-byte
    // cipher text has a valid length.
    EXPECT_FALSE(AesDecryptEcbToText(std::string(32, 'c'), "short", plain));
    // Twenty bytes are no multiple of 16. Here the whole text is refused, whereas AesDecryptBlocks
    // would decipher the first block and skip the rest.
    EXPECT_FALSE(AesDecryptEcbToText(std::string(20, 'c'), std::string(16, 'k'), plain));
    EXPECT_EQ(plain, "kept");
}
