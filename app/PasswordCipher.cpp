// Hex, digest and cipher helpers (PasswordCipher.h), over OpenSSL's libcrypto.
#include "app/PasswordCipher.h"

#include "platform/core/FileIo.h"
#include "platform/core/Folders.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Turns bytes into upper-case hex and back, and builds on that the MD5 helpers, an AES-128-ECB
// text cipher and the sealing of secrets with AES-256-GCM. AesEcbCryptString does its own padding
// around EcbBlocks. UserKeySeal and UserKeyOpen both get their key from UserKey, which reads the
// key file or creates it, so that file is the state they share. A sealed text is nonce, body and
// tag in that order, and both functions must keep to the same lengths.
constexpr int kBlock = 16;
constexpr size_t kUserKeyBytes = 32;
constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherCtx NewCtx()
{
    return CipherCtx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Lower-case digits end up here too; UserKeyOpen depends on upper case being the only accepted
    // form.
    return -1;
}

std::string HexToBytes(const std::string& hex)
{
    // An odd last digit is dropped: "ABC" gives one byte.
    std::string bytes(hex.size() / 2, '\0');
    HexToByteArray(hex.c_str(), reinterpret_cast<unsigned char*>(bytes.data()),
                   static_cast<int>(bytes.size()));
    return bytes;
}

// Whole blocks through AES-128-ECB without OpenSSL's own padding (the padding is checked here).
bool EcbBlocks(const std::string& key, const std::string& in, std::string& out, bool encrypt)
{
    CipherCtx ctx = NewCtx();
    if (!ctx ||
        EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr,
                          reinterpret_cast<const unsigned char*>(key.data()), nullptr, encrypt ? 1 : 0) != 1)
        return false;
    // With padding off, a single update returns every block and no final call is needed. The input
    // must be whole blocks; the length check at the end fails otherwise.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    out.assign(in.size(), '\0');
    int len = 0;
    return EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                            reinterpret_cast<const unsigned char*>(in.data()),
                            static_cast<int>(in.size())) == 1 &&
           len == static_cast<int>(in.size());
}

// The PKCS#7 padding of a decrypted text: every pad byte equal, its value 1 to 16. Strips it; false
// when it is not there.
bool StripPkcs7(std::string& text)
{
    if (text.empty())
        return false;
    const unsigned char pad = static_cast<unsigned char>(text.back());
    // "hello" is padded with eleven bytes of value 11; the last byte gives the count to check and
    // cut. The size test keeps the loop's start from wrapping below zero.
    if (pad < 1 || pad > kBlock || pad > text.size())
        return false;
    for (size_t i = text.size() - pad; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) != pad)
            return false;
    text.resize(text.size() - pad);
    return true;
}

std::string UserKeyPath()
{
    return plat::Folders::Join(plat::Folders::ConfigDir(), "Tansy/private/password.key");
}

// Reads the key when it is ours alone and whole.
bool ReadUserKey(const std::string& path, std::string& key)
{
    // A symbolic link as the last path component is refused, and the owner and mode are checked on
    // the open descriptor, so the file checked is the file read.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // One byte more than a key, so that a file that is too long reads as 33 bytes and is rejected.
    std::string buf(kUserKeyBytes + 1, '\0');
    const bool owned = fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
    const ssize_t n = owned ? read(fd, buf.data(), buf.size()) : -1;
    close(fd);
    if (n != static_cast<ssize_t>(kUserKeyBytes))
        return false;
    key = buf.substr(0, kUserKeyBytes);
    return true;
}

// The user's key, made on first use. A new key is written whole to a temporary file and linked into
// place, so two processes starting at once agree on one key and nobody reads half of one.
bool UserKey(std::string& key)
{
    const std::string path = UserKeyPath();
    if (ReadUserKey(path, key))
        return true;
    const std::string folder = path.substr(0, path.rfind('/'));
    if (!plat::Folders::MakePrivateDir(folder))
        return false;
    std::string fresh(kUserKeyBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(fresh.data()), static_cast<int>(fresh.size())) != 1)
        return false;
    std::string temp = folder + "/.key-XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0)
        return false;
    // The content is flushed before the link gives it the final name, so that name does not appear
    // ahead of its data.
    const bool written = fchmod(fd, 0600) == 0 && plat::WriteAll(fd, fresh) == 0 && fsync(fd) == 0;
    close(fd);
    // Unlike a rename, link does not replace an existing file. On EEXIST the other process's key
    // stands and is the one read below; an existing file that ReadUserKey rejects stays as it is
    // and the call fails.
    const bool linked = written && (link(temp.c_str(), path.c_str()) == 0 || errno == EEXIST);
    unlink(temp.c_str());
    return linked && ReadUserKey(path, key);
}

} // namespace

// "7G" gives 7, not 0x70, and "G7" gives 0; the caller is not told.
void HexPairToByte(const char* two, char* out)
{
    unsigned value = 0;
    for (int i = 0; i < 2; ++i) {
        const int v = HexValue(two[i]);
        if (v < 0)
            break;
        value = value * 16 + static_cast<unsigned>(v);
    }
    *out = static_cast<char>(value);
}

void ByteToHexPair(char b, char* out)
{
    static const char kHex[] = "0123456789ABCDEF";
    // Unsigned, so that the shift gives an index from 0 to 15 for bytes of 0x80 and above as well.
    const unsigned char v = static_cast<unsigned char>(b);
    out[0] = kHex[v >> 4];
    out[1] = kHex[v & 15];
    out[2] = '\0';
}

void HexToByteArray(const char* hex, unsigned char* out, int n)
{
    for (int i = 0; i < n; ++i) {
        char b = 0;
        HexPairToByte(hex + 2 * i, &b);
        out[i] = static_cast<unsigned char>(b);
    }
}

void ByteArrayToHex(const unsigned char* data, char* out, int n)
{
    // Each pair's terminator is overwritten by the next pair and the last one stays, so out needs
    // 2n + 1 characters.
    for (int i = 0; i < n; ++i)
        ByteToHexPair(static_cast<char>(data[i]), out + 2 * i);
    if (n <= 0)
        *out = '\0';
}

std::string StringToHexUpper(const std::string& text)
{
    // The extra character takes the terminator and is then removed.
    std::string out(text.size() * 2 + 1, '\0');
    ByteArrayToHex(reinterpret_cast<const unsigned char*>(text.data()), out.data(),
                   static_cast<int>(text.size()));
    out.pop_back();
    return out;
}

std::string Md5OfString(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &len, EVP_md5(), nullptr) != 1)
        return {};
    return std::string(reinterpret_cast<const char*>(digest), len);
}

std::string Md5HexOfString(const std::string& text)
{
    return StringToHexUpper(Md5OfString(text));
}

int GetMachineId(std::string& out)
{
    std::ifstream in("/etc/machine-id");
    std::string id;
    if (!(in >> id) || id.size() < 18)
        return -1;
    // Characters 12 to 17, hence the minimum of 18: an id starting "0123456789abcdef01" gives
    // "CDEF01".
    std::string six = id.substr(12, 6);
    for (char& c : six) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return -1;
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    out = six;
    return 0;
}

std::string AesEcbCryptString(const std::string& input, std::string key, bool encrypt)
{
    key.resize(kBlock, '\0');
    std::string out;
    if (encrypt) {
        // The pad is 1 to 16, never 0: a 16-byte text gains a whole block and comes out as 64 hex
        // digits. Decrypting relies on there being a pad to strip.
        const size_t pad = kBlock - input.size() % kBlock;
        const std::string padded = input + std::string(pad, static_cast<char>(pad));
        return EcbBlocks(key, padded, out, true) ? StringToHexUpper(out) : std::string();
    }
    const std::string bytes = HexToBytes(input);
    if (bytes.empty() || bytes.size() % kBlock != 0 || !EcbBlocks(key, bytes, out, false) || !StripPkcs7(out))
        return {};
    // The text ends at its first zero byte, so one holding zeros does not come back whole.
    return out.substr(0, out.find('\0'));
}

int UserKeySeal(const std::string& plain, std::string& sealed)
{
    std::string key;
    unsigned char nonce[kNonceBytes];
    // The nonce is drawn anew for each call, because GCM breaks down when one repeats under the
    // same key. Sealing the same secret twice therefore gives different texts.
    if (!UserKey(key) || RAND_bytes(nonce, sizeof(nonce)) != 1)
        return -1;
    CipherCtx ctx = NewCtx();
    std::string body(plain.size(), '\0');
    unsigned char tag[kTagBytes];
    int len = 0, tail = 0;
    unsigned char scratch[kBlock];
    // GCM keeps the length, so body is as long as plain and the final step adds no bytes. The tag
    // can be fetched only after that step.
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.data()), nonce) != 1 ||
        EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(body.data()), &len,
                          reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), scratch, &tail) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag) != 1)
        return -1;
    // A 10-byte secret becomes 12 + 10 + 16 = 38 bytes, or 76 hex digits.
    sealed = StringToHexUpper(std::string(reinterpret_cast<char*>(nonce), kNonceBytes) + body +
                              std::string(reinterpret_cast<char*>(tag), kTagBytes));
    return 0;
}

int UserKeyOpen(const std::string& sealed, std::string& plain)
{
    const std::string bytes = HexToBytes(sealed);
    std::string key;
    // Encoding the bytes again and comparing catches lower-case and non-hex characters, which
    // HexToBytes would quietly turn into other bytes. The shortest text allowed, 28 bytes, is an
    // empty secret.
    if (sealed.size() % 2 != 0 || bytes.size() < kNonceBytes + kTagBytes ||
        StringToHexUpper(bytes) != sealed || !UserKey(key))
        return -1;
    const size_t bodySize = bytes.size() - kNonceBytes - kTagBytes;
    std::string body(bodySize, '\0');
    std::string tag = bytes.substr(kNonceBytes + bodySize);
    CipherCtx ctx = NewCtx();
    int len = 0, tail = 0;
    unsigned char scratch[kBlock];
    // The tag must be set before the final step, which compares it. Until that succeeds the
    // decrypted text is unverified, so it stays in body and plain is left untouched.
    if (!ctx ||
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.data()),
                           reinterpret_cast<const unsigned char*>(bytes.data())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(body.data()), &len,
                          reinterpret_cast<const unsigned char*>(bytes.data() + kNonceBytes),
                          static_cast<int>(bodySize)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), scratch, &tail) != 1)
        return -1;
    plain = body;
    return 0;
}
