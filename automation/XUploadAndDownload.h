// XUploadAndDownload: a folder opened in the desktop's file manager.
#pragma once

#include "MosselMembers.h"

class CXUploadAndDownload final : public CXUploadAndDownloadMembers<CXUploadAndDownload>
{
public:
    // pRet: 0 when the desktop took the request, -1 when it refused it or strCatalog names no existing
    // folder. Only a folder is handed on, so that the page's text never launches a program or opens a
    // document (QDesktopServices::openUrl; a host or a test may take "file" URLs with its own handler).
    HRESULT openWindowByCatalog(BSTR strCatalog, LONG* pRet) override;
};
