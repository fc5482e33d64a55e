// CFileVersionInfo: one row of the file-versions window (a version the cloud keeps of a file), and
// through its base the window's list of such rows.
#pragma once

#include "app/DataBase.h"

#include <string>

class CFileVersionInfo : public CDataBase<CFileVersionInfo>
{
public:
    CFileVersionInfo() = default;
    // The content id, file name, owner, update time (14 digits), file version, version label ("当前版本"
    // or "Version " and a number) and size (decimal).
    CFileVersionInfo(std::wstring contentId, std::wstring fileName, std::wstring owner,
                     std::wstring updateTime, std::wstring fileVersion, std::wstring versionLabel,
                     std::wstring fileSize);

    const std::wstring& GetContentId() const { return m_strContentId; }
    const std::wstring& GetFileName() const { return m_strFileName; }
    const std::wstring& GetOwner() const { return m_strOwner; }
    const std::wstring& GetUpdateTime() const { return m_strUpdateTime; }
    const std::wstring& GetFileVersion() const { return m_strFileVersion; }
    const std::wstring& GetVersionLabel() const { return m_strVersionLabel; }
    const std::wstring& GetFileSize() const { return m_strFileSize; }

private:
    std::wstring m_strContentId;
    std::wstring m_strFileName;
    std::wstring m_strOwner;
    std::wstring m_strUpdateTime;
    std::wstring m_strFileVersion;
    std::wstring m_strVersionLabel;
    std::wstring m_strFileSize;
};
