// CTCopyHook: the drive's copy hook. The host asks it before every folder copy, move, rename or delete;
// a copy or move of a download job's placeholder (VDDropFolder.h) hands the destination to that
// job and is refused, so the placeholder itself is never copied. Everything else
// passes untouched. A drag out to another program's window never reaches this hook (that program
// copies on its own), so the placeholder route works inside the shell host only.
#pragma once

#include "platform/com/ComObject.h"
#include "platform/shell/ShellExt.h"

class CTCopyHook : public CComObject<CTCopyHook, ICopyHookW>
{
public:
    UINT CopyCallback(HWND owner, UINT operation, UINT flags, LPCWSTR source, DWORD sourceAttributes,
                      LPCWSTR destination, DWORD destinationAttributes) override;
};
