// One row of the file-versions window (FileVersionInfo.h).
#include "app/FileVersionInfo.h"

// Carries one row's seven texts as they were given, with no parsing or checking. The arguments
// come by value and are moved into the members, so a caller's temporaries need no copy.
CFileVersionInfo::CFileVersionInfo(std::wstring contentId, std::wstring fileName, std::wstring owner,
                                   std::wstring updateTime, std::wstring fileVersion,
                                   std::wstring versionLabel, std::wstring fileSize)
    : m_strContentId(std::move(contentId)), m_strFileName(std::move(fileName)), m_strOwner(std::move(owner)),
      m_strUpdateTime(std::move(updateTime)), m_strFileVersion(std::move(fileVersion)),
      m_strVersionLabel(std::move(versionLabel)), m_strFileSize(std::move(fileSize))
{
}
