// The cloud view's menus as data: entries with their command id, text, state and sub-menu, built by
// the view (CIVDShellView::AddMenu, MergeMenu) and shown as a QMenu.
#pragma once

#include "platform/shell/ShellTypes.h"

#include <QString>

#include <vector>

class QMenu;
class QWidget;

// The view menus' command ids.
enum : UINT
{
    IDM_EDIT_UNDO = 1288,
    IDM_EDIT_SELECTALL = 1289,
    IDM_VIEW_OPEN = 1313,
    IDM_VIEW_REFRESH = 1314,
    IDM_VIEW_NEWFOLDER = 1315,
    IDM_VIEW_COPY = 1316,
    IDM_VIEW_PASTE = 1317,
    IDM_VIEW_DELETE = 1318,
    IDM_VIEW_RENAME = 1319,
    IDM_VIEW_PROPERTIES = 1320,
    IDM_VIEW_CUT = 1321,
    IDM_VIEW_MODE = 1328,
    IDM_VIEW_THUMBNAILS = 1329,
    IDM_VIEW_LIST = 1330,
    IDM_VIEW_SHARELINK = 1332,
    IDM_VIEW_CANCELSYNC = 1334,
    IDM_VIEW_SHARE = 1335,
    IDM_VIEW_CANCELSHARE = 1336,
    IDM_SHARE_REFRESH = 1337,
    IDM_SHARE_DELETE = 1345,
    IDM_SHARE_SAVETODISK = 1346,
    IDM_SHARE_DOWNLOAD = 1347,
    IDM_VIEW_ARRANGE = 1349,
    IDM_ARRANGE_NAME = 1350,
    IDM_ARRANGE_SIZE = 1351,
    IDM_ARRANGE_TIME = 1352,
    IDM_VIEW_DOWNLOAD = 1353,
    IDM_VIEW_HISTORY = 1367,
};

struct VDMenuEntry
{
    UINT id = 0; // 0: a separator
    QString text;
    bool enabled = true;
    std::vector<VDMenuEntry> sub;
};

using VDMenu = std::vector<VDMenuEntry>;

// The entry with that id, in the menu or its sub-menus; null for none.
const VDMenuEntry* VDFindMenuEntry(const VDMenu& menu, UINT id);
// A popup of the entries; a chosen entry's id comes back as the action's data (an unsigned int).
QMenu* VDMakeQMenu(const VDMenu& menu, QWidget* parent);
