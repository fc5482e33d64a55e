// What the dialogs that make cloud folders share: the cloud root's id, the sync-folder type, the
// server's refusals they tell apart, the characters a cloud folder name may not hold, whether a name
// fits one local file-name component once synced, and the ANSI conversions of the SDK's texts.
#pragma once

#include <QString>

#include <string>

// The root of the user's cloud disk.
inline constexpr char kCloudRootCatalog[] = "00019700101000000001";
// The catalogType of the cloud folders the program makes or binds as sync folders.
inline constexpr char kSyncCatalogType[] = "7";
// The server refuses a name holding a sensitive word; the account is suspended.
inline constexpr int kSensitiveNameResult = 9470;
inline constexpr int kAccountSuspendedResult = 9541;

// The fourteen characters no cloud folder name may hold.
inline constexpr char16_t kCloudForbiddenChars[] = u"\\/:+*?&\"'<>|#%";

// True when the name holds one of the forbidden characters.
bool HasCloudForbiddenChar(const QString& name);
// True when the name fits one local path component (NAME_MAX bytes of UTF-8).
bool FitsLocalNameComponent(const QString& name);
// Text of the SDK's records (ANSI code page) and back.
QString AnsiToQString(const std::string& ansi);
std::string QStringToAnsi(const QString& text);
