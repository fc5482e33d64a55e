// XUser: the user's calendar archive, downloaded from the cloud disk into the account's cache folder
// and handed to the page as text through onReadCalendarRaw (proxy message 1064, CalendarArchive.h);
// checkCalendarUpdate tells whether a cached archive of a name is there and remembers it, so that
// readCalendarRawEx with nType 0 delivers it again without a download.
//
// The cache folder of an account is <private temporary folder>/Nimbra/<account>/, each level of mode
// 0700 (plat::Folders::TempDir, never the shared /tmp): no other local user can place a link where
// the archive is written. The account becomes that one folder name and nothing else: a name that is
// not one plain path component is refused before any folder is touched. The archive's name a page
// chooses is reduced to its last path component.
#pragma once

#include "MosselMembers.h"

#include <string>

class CXUser final : public CXUserMembers<CXUser>
{
public:
    // retVal: -1 when the account is refused or its cache folder cannot be made, else the SDK's start
    // result (0); the archive "calendar.zip" arrives later as message 1064.
    HRESULT readCalendarRaw(BSTR account, BSTR contentID, LONG* retVal) override;
    // nType not 0: as readCalendarRaw into the archive name the page chose (-1 for a name without a
    // plain last component). nType 0: no download; message 1064 is posted at once for the archive the
    // last checkCalendarUpdate remembered ("" before any: the page then gets -1), and retVal is 0.
    HRESULT readCalendarRawEx(BSTR account, BSTR contentID, LONG nType, BSTR bstrFileName,
                              LONG* retVal) override;
    // retVal: 0 when the cache folder holds a file named exactly bstrPath that matches
    // "eventsList*.Nimbra" (remembered, every other such file deleted), 1 otherwise. Creates nothing.
    HRESULT checkCalendarUpdate(BSTR account, BSTR bstrPath, LONG* retVal) override;

private:
    HRESULT Download(BSTR account, BSTR contentID, const std::string& fileName, LONG* retVal);

    std::string m_calendarPath; // the remembered archive (page's thread only)
};
