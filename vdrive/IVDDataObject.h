// CIVDDataObject: cloud items in a drag or on the clipboard. It offers "NSEDRAGDROP" (the items' lists,
// VDDragDropBlock.h), which the drive's own drop target and paste read, and a file list (CF_HDROP)
// naming the download placeholder, for a drop or paste into a local folder: asking for that list
// starts a download job (VDDownloadHandOver.h), at most one per data object.
//
//   drag:      the view makes the object with a drag source (mode 0); a file list asked after the
//              button was released starts the job, unless the drag ended over the drive itself
//   clipboard: copy (mode 1) or cut (mode 2); the first file list asked starts the job (cut: the
//              cut-download flag)
#pragma once

#include "VDPidlMgr.h"

#include "platform/com/ComObject.h"
#include "platform/shell/DataObject.h"

#include <string>
#include <vector>

class CIVDShellFolder;
class CIVDDropSource;

class CIVDDataObject : public CComObject<CIVDDataObject, IDataObject>
{
public:
    void FinalRelease();

    // Binds the folder (a reference) and keeps a deep copy of the chain. E_FAIL without a folder.
    HRESULT _Init(CIVDShellFolder* folder, const PidlListNode* items);
    // The drag source of a drag (a reference is kept); none for the clipboard.
    void SetDropSource(CIVDDropSource* source);
    // 0 a drag, 1 copied, 2 cut.
    void SetClipboardMode(int mode) { m_mode = mode; }
    int ClipboardMode() const { return m_mode; }
    bool CutDownload() const { return m_cutDownload; }
    // Starts the download job without a folder yet; nonzero when it started.
    // Starts the download job; the placeholder its file list names, "" when none started.
    std::string TraversalAndDownload(int mode);

    // IDataObject
    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT QueryGetData(FORMATETC* format) override;
    HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
    HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
    HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override;
    HRESULT DAdvise(FORMATETC* format, DWORD advf, IAdviseSink* sink, DWORD* connection) override;
    HRESULT DUnadvise(DWORD connection) override;
    HRESULT EnumDAdvise(IEnumSTATDATA** out) override;

private:
    HRESULT FileList(STGMEDIUM* medium);

    CIVDShellFolder* m_pFolder = nullptr;
    PidlListNode* m_items = nullptr;
    CIVDDropSource* m_source = nullptr;
    int m_mode = 0;
    bool m_nseDelivered = false;
    bool m_cutDownload = false;
    // The clipboard's job has started: later asks name the same placeholder without a second job.
    bool m_clipboardJob = false;
    std::vector<std::u16string> m_paths;
};

// The view's data object of a selection (VDViewSeams): the shell item list of one file.
HRESULT VDMakeItemDataObject(CIVDShellFolder* folder, struct IShellView* view, const PidlListNode* selection,
                             REFIID riid, void** out);
// A drag or clipboard data object of the selection (mode 0 with source, or 1/2 without).
HRESULT VDMakeDataObject(CIVDShellFolder* folder, const PidlListNode* selection, int mode, CIVDDropSource* source,
                         IDataObject** out);
// Sets the view's data-object maker (VDViewSeams.h) to VDMakeItemDataObject.
void VDInstallDataObjects();
