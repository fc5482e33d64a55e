// What the drive's drop target and its data objects share during a drag, on the host's GUI thread: a
// drag is over a cloud-drive drop target, and the list row the drag highlights (-1: none).
#pragma once

extern int g_bDragOverCloudView;
extern int g_nDropHighlightItem;
