// What a drop on the cloud drive hands on: the messages it shows the user and the upload job it
// starts. The defaults show skinned message boxes on the GUI thread (owner: the active window) and
// start a CVDUploadFileTask; tests set recorders.
#pragma once

#include "FileTreeNode.h"

#include "platform/shell/ItemIdList.h"

#include <cstdint>
#include <string>
#include <vector>

// What CVDUploadFileTask::StartUploadServer receives (the job copies what it keeps).
struct VDUploadHandOver
{
    int dropMode = 0;
    std::u16string firstFile;
    bool inRevShare = false;
    FileTreeNode root;
    std::string account;
    LPCITEMIDLIST target = nullptr;
    std::vector<std::string> emptyFiles;
    std::vector<std::string> sameNameDirs;
    int fileCount = 0;
    int64_t totalBytes = 0;
    std::string targetDisplayPath;
};

using VDDropMessageFn = void (*)(const std::u16string& text, const std::u16string& caption, bool error);
// 0 when the job started.
using VDUploadStarterFn = int (*)(const VDUploadHandOver& handOver);

namespace vddrop {

VDDropMessageFn SetMessage(VDDropMessageFn message);
VDUploadStarterFn SetUploadStarter(VDUploadStarterFn starter);
void Message(const std::u16string& text, const std::u16string& caption, bool error = false);
int StartUpload(const VDUploadHandOver& handOver);
// The clipboard is emptied after a paste of cut items has moved them (a seam: tests run without one).
using VDEmptyClipboardFn = void (*)();
VDEmptyClipboardFn SetEmptyClipboard(VDEmptyClipboardFn empty);
void EmptyClipboard();

} // namespace vddrop
