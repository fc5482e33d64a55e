// The multipart body's attachment files (CPduBody.h).
#include "CPduBody.h"

#include "MmsFileNames.h"
#include "MmsPicture.h"

#include "automation/CFileLogger.h"
#include "platform/core/FileIo.h"
#include "platform/core/FileOps.h"
#include "platform/core/PlainName.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace {

// Names tried for one file before the part is given up: "-2" up to this.
constexpr int kMaxNumberedName = 999;

// Writes bytes into a fresh file in directory and moves it to name, or to the first free numbered
// form of it; the name it got, or empty when nothing was placed (no file is left behind then).
std::string PlaceFile(const std::string& directory, const std::string& name,
                      const std::vector<uint8_t>& bytes)
{
    std::string temporary = directory + ".mms-part-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return {};
    const int written =
        plat::WriteAll(fd, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (::close(fd) != 0 || written != 0) {
        ::unlink(temporary.c_str());
        return {};
    }
    for (int n = 1; n <= kMaxNumberedName; ++n) {
        const std::string candidate = n == 1 ? name : mms::numberedName(name, n);
        const int error = plat::RenameNoReplace(temporary, directory + candidate);
        if (error == 0)
            return candidate;
        if (error != EEXIST)
            break;
    }
    ::unlink(temporary.c_str());
    return {};
}

} // namespace

bool CPduBody::writePartToAttachFile(const std::string& directory)
{
    if (m_parts.empty() || directory.empty())
        return false;
    for (CPduPart& part : m_parts) {
        const std::string name = part.header(CPduPart::kName);
        const std::string type = part.header(CPduPart::kContentType);
        MOSSEL_LOG_DEBUG("mms attact name : %s, contenttype : %s ", name.c_str(), type.c_str());

        const std::string base = mms::lastComponent(name);
        std::string fileName = mms::attachFileName(type, base);
        std::vector<uint8_t> png;
        const bool converted = mms::isImageType(type) && mms::convertToPng(part.data(), png);
        if (converted)
            fileName = base + ".png";
        else if (mms::isImageType(type))
            fileName = base; // kept as it came: the file listed is the one that exists

        if (!plat::IsPlainName(fileName)) {
            MOSSEL_LOG_DEBUG("mms part name \"%s\" names no file in the folder, part not written",
                             name.c_str());
            continue;
        }
        const std::string placed = PlaceFile(directory, fileName, converted ? png : part.data());
        if (placed.empty()) {
            MOSSEL_LOG_DEBUG("mms part \"%s\" could not be written into %s", fileName.c_str(),
                             directory.c_str());
            continue;
        }
        part.setHeader(CPduPart::kName, placed);
        part.setWritten(true);
    }
    return true;
}

void CPduBody::collectPartFiles(const std::string& path, std::vector<std::string>& list) const
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return;
    const std::string directory = path.substr(0, slash + 1);
    const std::string fileName = path.substr(slash + 1);
    for (const CPduPart& part : m_parts) {
        const std::string name = part.header(CPduPart::kName);
        if (part.written() && name != fileName)
            list.push_back(directory + name);
    }
}
