// What the cloud view asks of classes built elsewhere in the drive: the side bar, the data object of
// its items, the thumbnail helper's clearable marks and the thumbnail download and refresh, the
// program's views of the special folders, the download of a selection and the menus' command runner.
// Each class sets its maker when it is built; until then the view goes without (no side bar, E_FAIL
// for a data object, no marks, no download, no command; the data of a message is freed).
#pragma once

#include "VDPidlMgr.h"

#include "platform/shell/ShellTypes.h"

#include <string>
#include <vector>

class CIVDShellFolder;
class CIVDShellView;
class QWidget;
struct IShellView;

// A new side bar for the list window, made on the GUI thread (the widget is the caller's); null: none.
using VDSideBarMaker = QWidget* (*)(QWidget* listWindow);
// A data object of the selection (absolute lists) for riid.
using VDDataObjectMaker = HRESULT (*)(CIVDShellFolder* folder, IShellView* view, const PidlListNode* selection,
                                      REFIID riid, void** out);
// Marks (or un-marks) an item's cached thumbnail as clearable, by display name and item id.
using VDThumbnailMark = void (*)(const std::u16string& name, const std::u16string& id);
// Starts the thumbnail download of a folder's files in the list's order.
using VDThumbnailDownload = void (*)(LPCITEMIDLIST folder, int sortDirection, int sortColumn);

// The program's view of a special folder (messages, contacts, calendar, notes), asked for from the
// side bar; the one-item list stays the caller's.
using VDProgramView = void (*)(CIVDShellView* view, LPCITEMIDLIST special);
// Downloads the view's selection to a local folder; 0 when it handled the request.
using VDSelectionDownload = int (*)(CIVDShellView* view);
// Runs a command of the drive's menus on a selection (absolute lists, may be null). folder and its list
// are null for a command of the host's menu bar. Nonzero when the command was carried out.
using VDMenuCommand = int (*)(CIVDShellFolder* folder, LPCITEMIDLIST folderList, UINT id, const PidlListNode* selection);

// One picture that arrived for a folder's content: its id and the folder's list (owned).
struct ThumbnailUpdateEntry
{
    ThumbnailUpdateEntry(std::string id, LPITEMIDLIST list) : contentId(std::move(id)), folder(list) {}
    ~ThumbnailUpdateEntry() { VDPidlMgr::Delete(folder); }
    ThumbnailUpdateEntry(const ThumbnailUpdateEntry&) = delete;
    ThumbnailUpdateEntry& operator=(const ThumbnailUpdateEntry&) = delete;
    std::string contentId;
    LPITEMIDLIST folder;
};
using ThumbnailUpdateBatch = std::vector<ThumbnailUpdateEntry*>;
// Refreshes one row's thumbnail (the folder list and the content id stay the caller's).
using VDThumbnailOne = void (*)(CIVDShellView* view, LPCITEMIDLIST folder, const std::u16string& contentId);
// Refreshes the rows of a batch; the batch and its entries pass to the callee.
using VDThumbnailBatch = void (*)(CIVDShellView* view, ThumbnailUpdateBatch* batch);

struct VDViewSeams
{
    VDSideBarMaker sideBar = nullptr;
    VDDataObjectMaker dataObject = nullptr;
    VDThumbnailMark setClearFlag = nullptr;
    VDThumbnailMark resetClearFlag = nullptr;
    VDThumbnailDownload beginDownload = nullptr;
    VDProgramView programView = nullptr;
    VDSelectionDownload downloadSelection = nullptr;
    VDMenuCommand menuCommand = nullptr;
    VDThumbnailOne updateThumbnail = nullptr;
    VDThumbnailBatch updateThumbnails = nullptr;
};

// The makers the view uses now; setting answers the ones set before.
VDViewSeams VDGetViewSeams();
VDViewSeams VDSetViewSeams(const VDViewSeams& seams);
