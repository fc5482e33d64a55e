// Sysglean's face to the program that loads it: the library's file name and its one export.
//
// The desktop program loads Sysglean by name when it packs its logs for upload, calls GetLocalLog with
// a path in its log folder and unloads it again. The path is UTF-16 (char16_t): wchar_t is 4 bytes on
// this platform and crosses no library boundary here; the program converts its path with
// plat::TextCodec::Utf8ToUtf16 or QString::utf16().
#pragma once

#ifdef SYSGLEAN_BUILDING
#define SYSGLEAN_API __attribute__((visibility("default")))
#else
#define SYSGLEAN_API
#endif

// The file dlopen is given; the dynamic linker finds it on the loader's run path or the library path.
#define SYSGLEAN_LIBRARY "libSysglean.so"
#define SYSGLEAN_GETLOCALLOG "GetLocalLog"

extern "C" {

// Writes a report of this machine to path (UTF-16, NUL-terminated; its folder must exist). An existing
// file there is first moved aside to its UTC time-stamp name; an empty path appends to
// "LocalInfoLog.log" beside the host executable. Returns 0 when the report was written whole, EINVAL
// for a null path, the errno of the first write that failed (nothing of that write stays in the file),
// or -1 when collecting failed unexpectedly. Callers that read no result may ignore it.
SYSGLEAN_API int GetLocalLog(const char16_t* path);

typedef int (*GetLocalLogFunc)(const char16_t* path);
}
