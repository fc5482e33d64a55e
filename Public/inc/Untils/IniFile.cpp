// The INI-file class of the program (IniFile.h).
#include "Public/inc/Untils/IniFile.h"

#include "platform/ini/Profile.h"

#include <sys/stat.h>

namespace {

// What a read into the original's 256-byte buffer returns at most.
constexpr size_t kMaxValue = 255;

} // namespace

bool CIniFile::SetFileName(const std::string& path)
{
    m_strFileName = path;
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool CIniFile::SectionExists(const std::string& section) const
{
    return !plat::GetProfileKeyNames(section, m_strFileName).empty();
}

std::string CIniFile::GetString(const std::string& section, const std::string& key) const
{
    return plat::GetProfileString(section, key, "", m_strFileName, kMaxValue);
}

void CIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    plat::WriteProfileString(section, key, value, m_strFileName);
}
