// Stored zip archives: local headers with the data, then the central directory and its end record.
#include "localcloud/interfaces/StoredZip.h"

#include "localcloud/store/AtomicFile.h"

#include <array>
#include <cstdint>

namespace localcloud {

namespace {

// Build walks the entries once and describes each twice: its local header, name and data go
// straight to out, while its central record collects in a separate string that is appended after
// the last entry. The two must agree on checksum, sizes and name, and the record's offset leads a
// reader back to the local header. Put16 and Put32 write the low byte first, as zip requires,
// whatever the host's byte order.
void Put16(std::string& out, uint32_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

constexpr uint32_t kUtf8Names = 1u << 11; // general-purpose flag: names are UTF-8
constexpr uint32_t kVersion = 20;

} // namespace

unsigned long CStoredZip::Crc32(const std::string& data)
{
    // Filled on the first call only; each slot holds the result of eight one-bit steps for that
    // byte value.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // Starting from all ones and inverting at the end gives 0 for empty data.
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : data)
        crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

bool CStoredZip::Build(const std::vector<CZipEntry>& entries, std::string& out)
{
    out.clear();
    std::string directory;
    for (const CZipEntry& entry : entries) {
        std::string data;
        // On failure out keeps the earlier entries but has no directory, so the caller must
        // discard it.
        if (!ReadWholeFile(entry.path, data))
            return false;
        const uint32_t crc = static_cast<uint32_t>(Crc32(data));
        const uint32_t size = static_cast<uint32_t>(data.size());
        // Taken before the header is written: after a first entry with a 5-byte name and 10 bytes
        // of data, the next offset is 30 + 5 + 10 = 45.
        const uint32_t offset = static_cast<uint32_t>(out.size());
        const uint32_t nameLength = static_cast<uint32_t>(entry.name.size());

        Put32(out, 0x04034b50);
        Put16(out, kVersion);
        Put16(out, kUtf8Names);
        Put16(out, 0);    // stored
        Put16(out, 0);    // time
        Put16(out, 0x21); // date: 1980-01-01
        Put32(out, crc);
        // Compressed and uncompressed size are equal because the data is stored.
        Put32(out, size);
        Put32(out, size);
        Put16(out, nameLength);
        Put16(out, 0);
        out += entry.name;
        out += data;

        Put32(directory, 0x02014b50);
        Put16(directory, kVersion);
        Put16(directory, kVersion);
        Put16(directory, kUtf8Names);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0x21);
        Put32(directory, crc);
        Put32(directory, size);
        Put32(directory, size);
        Put16(directory, nameLength);
        Put16(directory, 0); // extra
        Put16(directory, 0); // comment
        Put16(directory, 0); // disk
        Put16(directory, 0); // internal attributes
        Put32(directory, 0); // external attributes
        Put32(directory, offset);
        directory += entry.name;
    }
    const uint32_t directoryOffset = static_cast<uint32_t>(out.size());
    out += directory;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    // Entries on this disk, then in total: the same number, as there is one disk.
    Put16(out, static_cast<uint32_t>(entries.size()));
    Put16(out, static_cast<uint32_t>(entries.size()));
    Put32(out, static_cast<uint32_t>(directory.size()));
    Put32(out, directoryOffset);
    Put16(out, 0);
    return true;
}

} // namespace localcloud
