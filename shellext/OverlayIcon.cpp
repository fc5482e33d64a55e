// The overlay identifiers (OverlayIcon.h).
#include "OverlayIcon.h"

#include "ShellStateClient.h"
#include "TansyShellExApp.h"

#include "platform/core/TextCodec.h"

namespace {

// A null text gives an empty string, so the converter is handed only real pointers.
std::string OverlayUtf8(LPCWSTR text)
{
    return text ? plat::TextCodec::Utf16ToUtf8(text) : std::string();
}

} // namespace

template <int State> HRESULT COverlayIcon<State>::IsMemberOf(LPCWSTR path, DWORD)
{
    CShellStateClient* client = CTansyShellExApp::Client();
    if (!client || !path || !IsExplorerHost())
        return S_FALSE;
    const std::string item = OverlayUtf8(path);
    bool member = false;
    // The folder mark passes state 1 but accepts any result from 0 up: 1 and 0 both mean the GUI
    // program answered, and only -1, no answer, hides the mark.
    if constexpr (State == kDirFlagState) {
        // Whatever the state: the mark shows whenever the GUI program answers for the folder.
        member = client->IsSyncDirRoot(item) && client->QueryItemState(item, 1) >= 0;
    } else {
        // An item outside every sync folder never reaches the pipe.
        member = client->IsInSyncDir(item) && client->QueryItemState(item, State) == 1;
        // Both outcomes are recorded, so an item that stops being finished leaves the list. A
        // missing answer (-1) makes member false and removes it too.
        if constexpr (State == 2)
            client->SetSynced(item, member);
    }
    return member ? S_OK : S_FALSE;
}

template <int State> HRESULT COverlayIcon<State>::GetOverlayInfo(LPWSTR iconFile, int size, int*, DWORD* flags)
{
    // The size is tested before the cast because a negative int would turn into a huge size_t
    // capacity.
    if (CShellStateClient* client = CTansyShellExApp::Client(); client && size > 0)
        client->GetStateIconPath(iconFile, static_cast<size_t>(size), State);
    if (flags)
        *flags = ISIOI_ICONFILE;
    return S_OK;
}

template <int State> HRESULT COverlayIcon<State>::GetPriority(int* priority)
{
    if (priority)
        *priority = 0;
    return S_OK;
}

// The member bodies exist only in this file, and the header declares these instantiations extern;
// a new state needs a line in both places or the link fails.
template class COverlayIcon<0>;
template class COverlayIcon<1>;
template class COverlayIcon<2>;
template class COverlayIcon<3>;
template class COverlayIcon<4>;
template class COverlayIcon<kDirFlagState>;
