// What the download job's files share (not for callers).
#pragma once

#include <atomic>
#include <string>

struct DOWNLOADPARA;
struct tagTaskInfo;

namespace vddownload {

using RequestFunction = int (*)(const DOWNLOADPARA& param, tagTaskInfo* task);

extern std::atomic<int> g_runningJobs;
extern std::atomic<int> g_resumePauseMs;
extern std::atomic<int> g_dropWaitMs;
// pcDownloadFileRequest unless a test replaces it.
extern std::atomic<RequestFunction> g_request;

bool Quit();
void Pause(int ms);
// Local time as "%04d%02d%02d%02d%02d%02d".
std::string Now();
// UTF-8 and the texts the windows take (system code page).
std::string ToAnsi(const std::string& utf8);
std::string Utf8(const std::u16string& text);
bool Exists(const std::string& path);

} // namespace vddownload
