// Untils: stateless helpers the program's windows and threads share (the virtual drive compiles the same
// module): commands to the virtual drive's view endpoints, the program's registry values, proxy
// detection and the network tracker's probe servers, and small file, path, time and file-kind helpers.
//
// None of them owns a window or a thread; they may be called on any thread. The registry values live in
// the per-user registry store, whose file only the user may read: the tokens the virtual drive needs to
// sign in by itself are kept there, and never logged.
#pragma once

#include "platform/endpoint/CopyData.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace Untils {

// A view endpoint that does not answer within this time is passed over.
inline constexpr int kVDSendTimeoutMs = 1000;

// Sends the command to every "VDViewClass" endpoint; 0 when one answered, else the send's error (ENOENT
// when there is none). A failed search of the endpoints is tried again a few times, not forever.
int SendCopyData2VD(const plat::CopyData& msg);
// The same to the first endpoint found only.
int SendCopyData2FirstVD(const plat::CopyData& msg);

// Values of "SOFTWARE\Quorlane\Tansy" (current user); the key is created when missing.
bool SetRegString(const std::wstring& name, const std::wstring& value);
bool SetRegDWORD(const std::wstring& name, int value);
// True only when the value exists as a REG_DWORD; then *out holds it.
bool GetRegDWORD(const std::wstring& name, int* out);

// "ProxySetInfo" = type;host;port;; (1 no proxy, 2 the system proxy). The two last fields stay empty:
// proxy credentials are never written where the virtual drive reads them. 1 written, 0 not.
int SaveProxySetInfo(const std::string& type, const std::string& host = {}, const std::string& port = {});
// "Nimbra_OPToken" = domainToken:accessToken:accessSecret. 1 written, 0 not.
int SaveOPToken(const std::string& domainToken, const std::string& accessToken, const std::string& accessSecret);
// The one reader of "Nimbra_OPToken": the whole text into whole, and its parts split at the first two
// ':' (the third keeps any later ':'). 1 when the value was read and holds two ':'; else 0, with the
// first part set when it holds one.
int GetRegNimbra_OPToken(std::string& whole, std::string& domainToken, std::string& accessToken,
                         std::string& accessSecret);
// Replaces the second ';'-field of "RCSLoginInfo" under "SOFTWARE\Quorlane" by the token. False when the
// value cannot be read, has fewer than two ';' or cannot be written back.
bool UpdateRCSLoginToken(const std::string& token);

// *type = 2 when the SDK reports a system proxy, else 1. Always 1.
int GetProxyType(int* type);
// Type 1: the network tracker probes five public web sites; any other type: the proxy's host alone.
// Always 1.
int SetNetTrackServer(int type);

// Creates the folder part of a file path (one level) when it is not there; 0 there or made, -1 not.
int CreateParentDir(const std::string& path);
// Counts the double-click uploads running (change +1 or -1) and tells the program's command window:
// 300 when one starts, 400 when none is left (the count 0 or below), 0 otherwise; the file's name as
// UTF-16LE with its terminator (no data for an empty name). False when the window is not there (the
// count is kept all the same). Safe from any thread.
bool CntDBClkUploadTast(int change, const std::string& name);
// Creates an absolute folder path with every missing level. 1 when the folder exists afterwards; 0 for
// a relative path (nothing made) or when a level cannot be made.
int CreateMultiDir(const std::string& path);
// The file's size; 0 when it cannot be read.
uint64_t GetFileSize(const std::string& path);
// The name part of a path ('/' or '\' separated), with or without its extension.
std::string GetFileName(const std::string& path, bool withExt);
// The local time as "%04d%02d%02d%02d%02d%02d"; "0" when it cannot be converted (before 1970, after
// the year 3000).
std::string GetCurTimeString(const time_t& t);
// Deletes a folder with its contents (not to a trash). False for an empty path or when anything was
// left.
bool DeleteFolder(const char* path);
// The mount points of local block devices, in the system's order. Always true.
bool GetLogicalDriveRoots(std::vector<std::string>* roots);
// The root among them with the most bytes free to the user (statvfs); "" when none has any. Ties keep
// the first.
std::string GetMaxFreeSpaceDrive();
// In every file named fileName below the folder: "VDViewStyle" of section "Lumenfold" = "0". False when
// the folder cannot be listed.
bool ResetVDViewStyle(const std::string& folder, const std::string& fileName);
// The cloud path ("/"-separated catalog ids) with the user id put before each segment of exactly 20
// characters (a catalog id); the other segments stay as they are. Timeline events name their space so.
std::string InsertUserIdIntoPath(const std::string& userId, const std::string& path);
// The same for the drive's UTF-16 item paths, in place: one rule for both (a segment of exactly 20
// units gets the user id in front; an empty user id changes nothing).
void AddUserIdToCloudPath(const std::u16string& userId, std::u16string& path);
// The kind of an extension with its dot, matched exactly: 1 pictures, 2 audio, 3 video, 5 documents,
// 6 a bare ".", 7 spreadsheets, 8 presentations; 0 for any other.
int GetFileTypeByExt(const std::string& ext);

} // namespace Untils
