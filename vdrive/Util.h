// Util: what the drive's folder, view, menu and transfer code may do with an item, decided from where
// the item lies: under the received-shares folder, inside a share that refuses changes, on a fixed
// system folder, in the folder a drop aims at. Small functions over cloud-drive item-ID lists
// (VDPidlMgr.h) and selections (PidlListNode chains); a chain is read up to its first node without a
// list. Lists handed in stay the caller's; a list handed out is new and the caller's.
#pragma once

#include "VDPidlMgr.h"

class Util
{
public:
    // After any leading cloud-root items: the list starts with the received-shares folder / is that
    // folder / is that folder and exactly one more item.
    static bool IsInRevShareDir(LPCITEMIDLIST list);
    static bool IsCurRevShareDir(LPCITEMIDLIST list);
    static bool ParIsRevShareDir(LPCITEMIDLIST list);
    // Exactly [received shares][an item with the limited byte] (no leading root item).
    static bool IsRevShareTopItem(LPCITEMIDLIST list);
    static bool HasRevShareTopItem(const PidlListNode* first);
    // The limited byte of the last item (0 for an empty list) / of any node's last item.
    static int IsCurLimitedItem(LPCITEMIDLIST list);
    static bool HasLimitedItem(const PidlListNode* first);
    // Any node's list is the cloud root itself or ends in a special item.
    static bool IsCurVDsysFolder(const PidlListNode* first);
    // A new list that begins with the cloud-root item (a copy when it already does).
    static LPITEMIDLIST AddMyFilePidl(LPCITEMIDLIST list);
    // The target folder already holds a folder of the dragged item's name (by the cached children of
    // the target's catalog; never asks the server).
    static bool HasSameDirEx(LPCITEMIDLIST item, LPCITEMIDLIST target);
};

// A drop of item on target would land where the item already is.
bool _DragDropInSamePath(LPCITEMIDLIST item, LPCITEMIDLIST target);
