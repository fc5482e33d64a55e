// The overlay identifiers: five show an item's sync state inside a bound sync folder as the GUI
// program answers it (stopped, syncing, finished, exception, waiting), the sixth marks the bound sync
// folders themselves. They keep nothing of their own: membership, the state question and the icon
// files come from the process's CShellStateClient; COverlayIconOK also keeps SyncedPathList.
#pragma once

#include "platform/com/ComObject.h"
#include "platform/shell/ShellExt.h"

// The sync-folder mark's "state" in the icon table.
constexpr int kDirFlagState = -1;

template <int State> class COverlayIcon : public CComObject<COverlayIcon<State>, IShellIconOverlayIdentifier>
{
public:
    HRESULT IsMemberOf(LPCWSTR path, DWORD attributes) override;
    HRESULT GetOverlayInfo(LPWSTR iconFile, int size, int* index, DWORD* flags) override;
    HRESULT GetPriority(int* priority) override;
};

using COverlayIconStop = COverlayIcon<0>;
using COverlayIconSyning = COverlayIcon<1>;
using COverlayIconOK = COverlayIcon<2>;
using COverlayIconException = COverlayIcon<3>;
using COverlayIconWaiting = COverlayIcon<4>;
using COverlayIconDirFlag = COverlayIcon<kDirFlagState>;

extern template class COverlayIcon<0>;
extern template class COverlayIcon<1>;
extern template class COverlayIcon<2>;
extern template class COverlayIcon<3>;
extern template class COverlayIcon<4>;
extern template class COverlayIcon<kDirFlagState>;
