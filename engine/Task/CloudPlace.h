// Where the cloud holds an item, against where the sync base records it: the runner, the commit of a
// finished task and the three-table analysis ask it when the cloud may have moved the item by another
// device while a task here acted on it by its id.
#pragma once

#include <string>

struct tagBaseRow;
struct tagRemoteRow;

// The folder (relative, ending in "/") that the folder of this id stands at in step here: the binding's
// own folder, or a folder the sync base records; empty when the base does not know it. relPath is any
// path of the binding.
std::string SyncedFolderPath(const std::string& folderId, const std::string& relPath);

// Whether the cloud's row puts the file of the base row in another folder of its own, one that stands
// here in step at the place the cloud has it: the file itself was moved on the cloud (an ancestor's
// move keeps the file's folder id). A task here that renamed the file or sent its content by id took
// the cloud's newest tags meanwhile, so equal tags and an equal name do not tell that the move is
// still to be carried out here.
bool CloudHoldsFileInOtherFolder(const tagBaseRow& base, const tagRemoteRow& remote);
