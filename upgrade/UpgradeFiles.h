// The files through which the program, the version check and the upgrader hand an upgrade to each other,
// all in the upgrade work folder "Upgrade/temp" of the user's settings folder:
//
//   versioninfo.xml   the offered client: version, url, size, md5 (+ result, ClientVersion when the
//                     version check wrote it), one line, elements in this order
//   DowldStat.ini     [DOWNCOMPLETE] STR_DOWN_COMPLETE_FORCE / STR_DOWN_COMPLETE_NOFORCE: "1" lets the
//                     upgrader start a verified installer
//   <package>         the package file, named by the last segment of the url (a 460-byte state header
//                     and the payload; DownloadState.h)
//   <name>_TEMP<ext>  the installer copied out of the package, started once its MD5 is the offered one
#pragma once

#include <string>

inline constexpr char VERSION_INFO_FILE[] = "versioninfo.xml";
inline constexpr char DOWNLOAD_STATE_FILE[] = "DowldStat.ini";
inline constexpr char DOWNLOAD_SECTION[] = "DOWNCOMPLETE";
inline constexpr char DOWN_COMPLETE_FORCE[] = "STR_DOWN_COMPLETE_FORCE";
inline constexpr char DOWN_COMPLETE_NOFORCE[] = "STR_DOWN_COMPLETE_NOFORCE";
// The lock the upgrader holds for its life (plat::NamedMutex): one upgrader at a time, and how the
// program tells that one runs.
inline constexpr char UPGRADER_RUNNING_MUTEX[] = "$$$TANSY_UPGRADE_RUNNING";
// The package name used when the url's last segment cannot name a file.
inline constexpr char DEFAULT_PACKAGE_NAME[] = "TansySetup.pkg";

struct tagVersionInfo
{
    std::string version;
    std::string url;
    std::string size;
    std::string md5;
    std::string result;        // the version check's result code ("0", "9434", ...)
    std::string clientVersion; // "1" when the check's answer offered a client, else "0"
};

// The upgrade work folder (created when missing), without a trailing "/".
std::string UpgradeTempFolder();

// The package file's name for a download url: the path's last segment, without query or fragment;
// DEFAULT_PACKAGE_NAME when that is empty, "." or "..", or holds a backslash.
std::string PackageName(const std::string& url);
std::string PackagePath(const std::string& folder, const std::string& url);
// The installer copy beside a package: "setup.exe" gives "setup_TEMP.exe".
std::string InstallerPath(const std::string& packagePath);

// Writes the whole file anew (a shorter text leaves nothing of a longer one behind): the first four
// elements, and result and ClientVersion when full. Texts are escaped, so a reader gets them back as
// they were. False when the file could not be written.
bool WriteVersionInfo(const std::string& path, const tagVersionInfo& info, bool full);
// Reads the elements in the file's order (version, url, size, md5, result, ClientVersion, each search
// going on behind the previous match); a missing element leaves its text empty. False without a file.
bool ReadVersionInfo(const std::string& path, tagVersionInfo& info);

// Two MD5 texts name the same digest: 32 hexadecimal digits each, compared without regard to case.
bool DigestEquals(const std::string& a, const std::string& b);

// The MD5 of the whole file (or of what the descriptor reads from offset 0) as 32 upper-case
// hexadecimal digits. 0, or -1 when it cannot be read (hex then empty).
int MD5FileToHex(std::string& hex, const char* path);
int MD5DescriptorToHex(std::string& hex, int fd);
