// Util: what the drive's folder, view, menu and transfer code may do with an item, decided from where
// the item lies: under the received-shares folder, inside a share that refuses changes, on a fixed
// system folder, in the folder a drop aims at. Small functions over cloud-drive item-ID lists
// (VDPidlMgr.h) and selections (PidlListNode chains); a chain is read up to its first node without a
// list. Lists handed in stay the caller's; a list handed out is new and the caller's.
#pragma once

#include "VDPidlMgr.h"

struct tagReplyShareRsp;
struct tagNewEventRes;
struct tagSetTokenInfoExParam;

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

    // Service helpers (UtilService.cpp).

    // Reads "Nimbra_OPToken" (Untils::GetRegNimbra_OPToken) and, when it differs from the text applied
    // last, hands its three parts to the SDK (SetTokenInfoEx) and reloads the share-user list. The token
    // never reaches a log: only its length. Always true.
    static bool initNimbraAndOPToken();
    // Accepts the received shares of the selection: the nodes whose last item is a catalog or content
    // with the flags exactly VDOVERLAY_NEW_FUNCTION (a share not answered yet). 0 without asking the
    // server when none is; else the SDK's result. With a callback the answer comes on the SDK's thread
    // and carries the ids of the items (a std::vector<std::u16string> it frees, ReplyShareCallback).
    using ReplyShareCompletion = void (*)(int result, const tagReplyShareRsp& rsp);
    static int ReplyShare(const PidlListNode* first, ReplyShareCompletion callback);
    // Tells the views to list again (code 405) once per item accepted; frees the ids in every case.
    static void ReplyShareCallback(int result, const tagReplyShareRsp& rsp);
    // ReplyShare with ReplyShareCallback; a failure is logged ("ReplyShare Fail!") and returned.
    static int ReplyShareAndRefresh(const PidlListNode* first);

    // The SDK call initNimbraAndOPToken makes (SetTokenInfoEx unless a test replaces it); null restores.
    using SetTokenInfoExFunction = int (*)(const tagSetTokenInfoExParam& param);
    static void SetTokenInfoExForTest(SetTokenInfoExFunction function);
};

// Reports a cloud folder the user just made as a timeline event (type "37") of its parent's space; the
// answer is only traced (NewFolderEventReCallback). folder: the new folder's full list; name: its name.
void EventForNewFolder(LPCITEMIDLIST folder, const char16_t* name);
void NewFolderEventReCallback(int result, const tagNewEventRes& res);

// A drop of item on target would land where the item already is.
bool _DragDropInSamePath(LPCITEMIDLIST item, LPCITEMIDLIST target);
