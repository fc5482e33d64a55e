// File contents of the cloud disk, one file per distinct content under its MD5 digest
// (blobs/AB/ABCD...), so identical content is stored once whichever account or file refers to it.
// New content arrives as a temporary file in the data folder's tmp/ and is moved in atomically after
// its digest was checked. Which rows refer to a blob is the database's business (T_BLOB, CDisk).
#pragma once

#include <cstdint>
#include <string>

namespace localcloud {

class CBlobStore
{
public:
    // blobFolder holds the blobs, tempFolder the uploads in progress; both on one file system.
    CBlobStore(std::string blobFolder, std::string tempFolder);

    // Creates the folders; 0 or -1.
    int Init();

    // Moves a complete temporary file into the store. expectedMd5 (any case; empty: not checked) must
    // match the content. 0, or kResultSaveFailed (digest mismatch or I/O error; the temporary file is
    // removed either way). md5 receives the uppercase digest, size the byte count.
    int AdoptFile(const std::string& tempPath, const std::string& expectedMd5, std::string& md5,
                  int64_t& size);
    // The same for content held in memory.
    int PutData(const std::string& data, const std::string& expectedMd5, std::string& md5, int64_t& size);

    bool Has(const std::string& md5) const;
    // Size of a stored blob, -1 when absent.
    int64_t SizeOf(const std::string& md5) const;
    std::string PathOf(const std::string& md5) const;
    // A fresh, unused path in the temporary folder.
    std::string NewTempPath() const;

    // Uppercase MD5 of a file's content; "" when it cannot be read.
    static std::string Md5OfFile(const std::string& path, int64_t& size);
    static std::string Md5OfData(const std::string& data);
    static std::string Normalise(const std::string& md5);

private:
    std::string m_blobFolder;
    std::string m_tempFolder;
};

} // namespace localcloud
