// What the cloud view asks of classes built elsewhere in the drive: the side bar, the data object of
// its items, the thumbnail helper's clearable marks and the thumbnail download. Each class sets its
// maker when it is built; until then the view goes without (no side bar, E_FAIL for a data object,
// no marks, no download).
#pragma once

#include "VDPidlMgr.h"

#include "platform/shell/ShellTypes.h"

#include <string>

class CIVDShellFolder;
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

struct VDViewSeams
{
    VDSideBarMaker sideBar = nullptr;
    VDDataObjectMaker dataObject = nullptr;
    VDThumbnailMark setClearFlag = nullptr;
    VDThumbnailMark resetClearFlag = nullptr;
    VDThumbnailDownload beginDownload = nullptr;
};

// The makers the view uses now; setting answers the ones set before.
VDViewSeams VDGetViewSeams();
VDViewSeams VDSetViewSeams(const VDViewSeams& seams);
