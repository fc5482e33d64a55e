// Releasing a medium.
#include "platform/shell/DataObject.h"

#include "platform/com/TaskMem.h"
#include "platform/shell/Stream.h"

void ReleaseStgMedium(STGMEDIUM* medium)
{
    if (!medium)
        return;
    // A stream is always released; memory and names belong to the release object when there is one.
    const bool owned = !medium->pUnkForRelease;
    if (medium->tymed == TYMED_HGLOBAL && owned)
        GlobalFree(medium->hGlobal);
    else if (medium->tymed == TYMED_ISTREAM && medium->pstm)
        medium->pstm->Release();
    else if (medium->tymed == TYMED_FILE && owned)
        CoTaskMemFree(medium->lpszFileName);
    if (medium->pUnkForRelease)
        medium->pUnkForRelease->Release();
    medium->tymed = TYMED_NULL;
    medium->hGlobal = nullptr;
    medium->pUnkForRelease = nullptr;
}
