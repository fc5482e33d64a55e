// Clipboard formats: the predefined numbers and the registered ones, which a name turns into one id
// for the whole process, whichever module asks (RegisterClipboardFormat). The registered table lives
// in the shell runtime (runtime/, a small shared library that the host and every module load once),
// because each module carries its own copy of the static layers and the ids must agree between them.
// Names compare without regard to ASCII case, as the system's do.
#pragma once

#include "platform/shell/ShellTypes.h"

#include <string>

#define SHELL_RUNTIME_API __attribute__((visibility("default")))

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_UNICODETEXT = 13;
constexpr UINT CF_HDROP = 15;
constexpr UINT kFirstRegisteredFormat = 0xC000;

// The shell's own format names.
inline constexpr char CFSTR_SHELLIDLIST[] = "Shell IDList Array";
inline constexpr char CFSTR_FILECONTENTS[] = "FileContents";
inline constexpr char CFSTR_FILEDESCRIPTORW[] = "FileGroupDescriptorW";
inline constexpr char CFSTR_PASTESUCCEEDED[] = "Paste Succeeded";
inline constexpr char CFSTR_PERFORMEDDROPEFFECT[] = "Performed DropEffect";
inline constexpr char CFSTR_PREFERREDDROPEFFECT[] = "Preferred DropEffect";
inline constexpr char CFSTR_LOGICALPERFORMEDDROPEFFECT[] = "Logical Performed DropEffect";
inline constexpr char CFSTR_PERSISTONFLUSH[] = "OleClipboardPersistOnFlush";
inline constexpr char CFSTR_TARGETCLSID[] = "TargetCLSID";

// The id of a named format, from 0xC000 up, the same for every caller in the process; 0 for an empty
// name or when the table is full.
SHELL_RUNTIME_API UINT RegisterClipboardFormatW(LPCWSTR name);
SHELL_RUNTIME_API UINT RegisterClipboardFormat(const char* utf8Name);
// The name a registered id was registered with (the first caller's spelling); empty for a predefined
// or unknown id.
SHELL_RUNTIME_API std::string ClipboardFormatName(UINT format);
// Copies the name into buffer (at most size - 1 units and a terminator); its length, 0 when unknown.
SHELL_RUNTIME_API int GetClipboardFormatNameW(UINT format, LPWSTR buffer, int size);
