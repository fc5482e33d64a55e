// XStorage: a local text file read into a string in one blocking call on the page's thread.
#pragma once

#include "MosselMembers.h"

class CXStorage final : public CXStorageMembers<CXStorage>
{
public:
    // retVal: the file's text, or null when it cannot be read. cp "UTF-8" or "UTF8" (any letter case)
    // reads UTF-8, anything else the system code page. The file is read as a text-mode stream reads
    // it: CR LF becomes LF, a Ctrl-Z byte ends the data, and so does a zero byte.
    HRESULT getFileAsText(BSTR path, BSTR cp, BSTR* retVal) override;
};
