// What the cloud-drive folder hands out that other classes of the drive build: the cloud view and the
// drop target. Each class sets its maker when it is built (until then the folder answers E_NOTIMPL for
// a view and E_NOINTERFACE for a drop target).
#pragma once

#include "platform/shell/ItemIdList.h"

class CIVDShellFolder;
struct IShellView;
struct IDropTarget;

// folderList: the folder's own list (null for the junction); the maker keeps its own copy.
using VDViewFactory = HRESULT (*)(CIVDShellFolder* folder, LPCITEMIDLIST folderList, IShellView** out);
using VDDropTargetFactory = HRESULT (*)(CIVDShellFolder* folder, LPCITEMIDLIST target, IDropTarget** out);

// Each answers the maker set before.
VDViewFactory VDSetViewFactory(VDViewFactory factory);
VDDropTargetFactory VDSetDropTargetFactory(VDDropTargetFactory factory);

// The program holds its sign-in lock (somebody is signed in).
bool VDSignedInToProgram();
