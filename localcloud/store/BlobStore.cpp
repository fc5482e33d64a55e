// The blob folder of the local cloud.
#include "localcloud/store/BlobStore.h"

#include "localcloud/ResultCodes.h"
#include "localcloud/store/Ids.h"
#include "platform/core/Folders.h"

#include <openssl/evp.h>

#include <cctype>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace localcloud {

namespace {

using MdCtx = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Digests become part of a file path, so SizeOf asks here first. Exactly 32 hexadecimal digits of
// either case pass, which rules out separators and dots.
bool IsHexDigest(const std::string& md5)
{
    if (md5.size() != 32)
        return false;
    for (char c : md5)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// fsync acts on the file, not on the descriptor that wrote it, so a fresh read-only descriptor is
// enough to flush data written and closed earlier.
bool SyncFile(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

} // namespace

CBlobStore::CBlobStore(std::string blobFolder, std::string tempFolder)
    : m_blobFolder(std::move(blobFolder)), m_tempFolder(std::move(tempFolder))
{
}

int CBlobStore::Init()
{
    return plat::Folders::MakePrivateDir(m_blobFolder) && plat::Folders::MakePrivateDir(m_tempFolder) ? 0
                                                                                                      : -1;
}

std::string CBlobStore::Normalise(const std::string& md5)
{
    std::string out = md5;
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string CBlobStore::PathOf(const std::string& md5) const
{
    // For example "ab12..." becomes blobFolder/AB/AB12.... The form is not checked here: SizeOf
    // checks it beforehand, and AdoptFile passes a digest it has computed.
    const std::string digest = Normalise(md5);
    return m_blobFolder + "/" + digest.substr(0, 2) + "/" + digest;
}

bool CBlobStore::Has(const std::string& md5) const
{
    // An empty blob has size 0 and is present, hence the comparison with -1's side of zero rather
    // than a test for a positive size.
    return SizeOf(md5) >= 0;
}

int64_t CBlobStore::SizeOf(const std::string& md5) const
{
    if (!IsHexDigest(md5))
        return -1;
    struct stat st
    {
    };
    return stat(PathOf(md5).c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : -1;
}

std::string CBlobStore::NewTempPath() const
{
    // Only the name is made, no file. PutData opens it with O_EXCL, so a name already taken fails
    // instead of overwriting another upload.
    return m_tempFolder + "/part-" + CIds::RandomHex(12);
}

std::string CBlobStore::Md5OfData(const std::string& data)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), md, &len, EVP_md5(), nullptr);
    return CIds::UpperHex(md, len);
}

std::string CBlobStore::Md5OfFile(const std::string& path, int64_t& size)
{
    size = 0;
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    MdCtx ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!file || !ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1)
        return {};
    char buf[64 * 1024];
    size_t n = 0;
    // Read in 64 KB blocks, so memory use does not grow with the file. size adds up the bytes that
    // were hashed.
    while ((n = std::fread(buf, 1, sizeof buf, file.get())) > 0) {
        EVP_DigestUpdate(ctx.get(), buf, n);
        size += static_cast<int64_t>(n);
    }
    // fread returns 0 at the end of the file and on an error alike; without this check a partly
    // read file would get a digest.
    if (std::ferror(file.get()))
        return {};
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx.get(), md, &len);
    return CIds::UpperHex(md, len);
}

int CBlobStore::AdoptFile(const std::string& tempPath, const std::string& expectedMd5, std::string& md5,
                          int64_t& size)
{
    md5 = Md5OfFile(tempPath, size);
    // An empty md5 means the file could not be read, which fails even when no digest was expected.
    // The expected digest is brought to uppercase first, as the computed one is uppercase.
    const bool matches = !md5.empty() && (expectedMd5.empty() || Normalise(expectedMd5) == md5);
    if (!matches) {
        unlink(tempPath.c_str());
        return kResultSaveFailed;
    }
    const std::string target = PathOf(md5);
    // Identical content is already here: keep the stored copy.
    if (SizeOf(md5) == size) {
        unlink(tempPath.c_str());
        return 0;
    }
    const std::string folder = target.substr(0, target.rfind('/'));
    // The content is synced before it gets its digest name, so a crash does not leave that name on
    // unwritten data. rename() works only within one file system.
    if (!plat::Folders::MakeDirs(folder, 0700) || !SyncFile(tempPath) ||
        rename(tempPath.c_str(), target.c_str()) != 0) {
        unlink(tempPath.c_str());
        return kResultSaveFailed;
    }
    return 0;
}

int CBlobStore::PutData(const std::string& data, const std::string& expectedMd5, std::string& md5,
                        int64_t& size)
{
    const std::string temp = NewTempPath();
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return kResultSaveFailed;
    size_t done = 0;
    // write() may take part of the data, so the loop goes on from done.
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    // Comparing the counts covers every way out of the loop, and lets empty data through as an
    // empty blob.
    if (done != data.size()) {
        unlink(temp.c_str());
        return kResultSaveFailed;
    }
    // AdoptFile hashes the file as written, not the buffer, and from here on is the one that moves
    // or removes it.
    return AdoptFile(temp, expectedMd5, md5, size);
}

} // namespace localcloud
