// Where the cloud holds an item, against where the sync base records it: the runner asks it when the
// cloud may have moved an item by another device while a task here acted on it by its id.
#pragma once

#include <string>

// The folder (relative, ending in "/") that the folder of this id stands at in step here: the binding's
// own folder, or a folder the sync base records; empty when the base does not know it. relPath is any
// path of the binding.
std::string SyncedFolderPath(const std::string& folderId, const std::string& relPath);
