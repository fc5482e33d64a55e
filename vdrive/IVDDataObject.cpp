/*
 * Hands cloud items to a drop or paste target in two forms: the item list, built directly from the
 * copied chain, and a file list, whose request may start a download. GetData checks the object's
 * state and picks the form; FileList decides from the drag source, the clipboard mode and the
 * flags of earlier requests whether a job is due. The drag source's dropped mark and
 * g_bDragOverCloudView, which the drive's drop target sets, keep a hovering target or a drop
 * inside the drive from starting one. An object has to pass _Init before it can deliver data.
 */
#include "IVDDataObject.h"

#include "IVDDropSource.h"
#include "IVDEnumFmtEtc.h"
#include "IVDShellFolder.h"
#include "VDDownloadHandOver.h"
#include "VDDragDropBlock.h"
#include "VDDragState.h"
#include "VDModule.h"
#include "VDViewSeams.h"

#include "Logger/FuncTrace.h"
#include "platform/core/TextCodec.h"
#include "platform/misc/TextLog.h"
#include "platform/shell/ClipFormats.h"
#include "platform/shell/DropFiles.h"

void CIVDDataObject::FinalRelease()
{
    // A null folder means that _Init never succeeded, so there is no folder reference to give
    // back.
    if (!m_pFolder) {
        // A programming error of the creator: logged, never shown inside the host.
        TANSY_LOG(misc::LOG_ERROR, "CNSFDataObject()::FinalRelease() m_pFolder==NULL");
        VDPidlMgr::DeleteList(m_items);
        m_items = nullptr;
        return;
    }
    m_pFolder->Release();
    m_pFolder = nullptr;
    if (m_source)
        m_source->Release();
    m_source = nullptr;
    VDPidlMgr::DeleteList(m_items);
    m_items = nullptr;
    m_paths.clear();
}

HRESULT CIVDDataObject::_Init(CIVDShellFolder* folder, const PidlListNode* items)
{
    XLOG_FUNC_TRACE("CIVDDataObject::_Init");
    if (!folder) {
        TANSY_LOG(misc::LOG_ERROR, "CDataObject()::_Init() pFolder==NULL");
        return E_FAIL;
    }
    if (m_pFolder)
        m_pFolder->Release();
    m_pFolder = folder;
    m_pFolder->AddRef();
    // This walk only logs the names. It ends at the first node without an item list, and an item
    // whose full name cannot be had is left out of the log.
    for (const PidlListNode* node = items; node && node->pidl; node = node->next) {
        char16_t name[260] = {};
        uint32_t length = 260;
        if (SUCCEEDED(VDPidlMgr::GetFullName(node->pidl, name, &length)))
            TANSY_LOG(misc::LOG_INFO, "item %s", plat::TextCodec::Utf16ToUtf8(name).c_str());
    }
    VDPidlMgr::DeleteList(m_items);
    m_items = items ? VDPidlMgr::CopyList(items) : nullptr;
    return S_OK;
}

void CIVDDataObject::SetDropSource(CIVDDropSource* source)
{
    // The new source is referenced before the old one is released, so setting the same source
    // again cannot destroy it in between.
    if (source)
        source->AddRef();
    if (m_source)
        m_source->Release();
    m_source = source;
}

std::string CIVDDataObject::TraversalAndDownload(int mode)
{
    VDDownloadStart start;
    start.folder = m_pFolder;
    start.items = m_items;
    start.mode = mode;
    // The flag is read here, so FileList has to set it before it calls this method.
    start.cutDownload = m_cutDownload;
    return vddownload::Start(start);
}

HRESULT CIVDDataObject::GetData(FORMATETC* format, STGMEDIUM* medium)
{
    XLOG_FUNC_TRACE("CIVDDataObject::GetData");
    if (!m_pFolder) {
        TANSY_LOG(misc::LOG_ERROR, "CDataObject()::GetData() m_pFolder==NULL");
        return E_FAIL;
    }
    if (!format || !medium)
        return E_POINTER;
    *medium = STGMEDIUM{};
    if (!m_items || !m_items->pidl)
        return E_UNEXPECTED;
    if (format->cfFormat == vddrag::NseFormat()) {
        // Remembered for FileList: a target that took the item list handles the items itself, and
        // a file list asked after the drop must not download them as well.
        m_nseDelivered = true;
        HGLOBAL block = vddrag::BuildBlock(m_items);
        if (!block)
            return E_OUTOFMEMORY;
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = block;
        return S_OK;
    }
    if (format->cfFormat != CF_HDROP)
        return DV_E_FORMATETC;
    TANSY_LOG(misc::LOG_INFO, "CNSFDataObject::GetData  CF_HDROP");
    return FileList(medium);
}

HRESULT CIVDDataObject::FileList(STGMEDIUM* medium)
{
    // The source is marked only when the button is released. A target that asks while the drag is
    // still moving skips this branch and gets a list of m_paths, which is empty at first, and no
    // job starts. Clearing the mark makes one release count for one request.
    if (m_source && m_source->Dropped()) {
        m_source->ClearDropped();
        // Set by CIVDDropTarget::DragEnter and cleared by its DragLeave, so it still stands when
        // the button was released over the drive. That drop is carried out inside the drive and
        // needs no local copy.
        if (g_bDragOverCloudView) {
            TANSY_LOG(misc::LOG_INFO, "VD内部的拖放， 则不下载");
            return E_UNEXPECTED;
        }
        // Used up by this refusal, so it blocks one request after a drop and not the following
        // ones.
        if (m_nseDelivered) {
            m_nseDelivered = false;
            return E_UNEXPECTED;
        }
        const std::string placeholder = TraversalAndDownload(0);
        if (placeholder.empty())
            return E_FAIL;
        m_paths = {plat::TextCodec::Utf8ToUtf16(placeholder)};
    } else if ((m_mode == 1 || m_mode == 2) && !m_clipboardJob) {
        // A paste target may ask more than once: one job per data object.
        if (m_mode == 2)
            m_cutDownload = true;
        // When no job starts, m_clipboardJob stays false and the next request tries again. After a
        // success, later requests skip this branch and get the same placeholder from m_paths.
        const std::string placeholder = TraversalAndDownload(m_mode);
        if (placeholder.empty())
            return E_FAIL;
        m_clipboardJob = true;
        m_paths = {plat::TextCodec::Utf8ToUtf16(placeholder)};
    }
    // Also reached when no job was due; the list then names whatever m_paths holds from before.
    HGLOBAL block = CDropFiles::Build(m_paths);
    if (!block)
        return E_OUTOFMEMORY;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = block;
    return S_OK;
}

HRESULT CIVDDataObject::QueryGetData(FORMATETC* format)
{
    if (!format) {
        TANSY_LOG(misc::LOG_ERROR, "CDataObject::QueryGetData() pFormatetc == NULL");
        return E_INVALIDARG;
    }
    // The tests run from the format to the medium, and each has its own error code. Aspect and
    // medium are tested as bits, so a caller may offer several media at once as long as
    // TYMED_HGLOBAL is among them; lindex has to be -1, the whole content.
    if (format->cfFormat != vddrag::NseFormat() && format->cfFormat != CF_HDROP)
        return DV_E_FORMATETC;
    if (format->ptd)
        return E_INVALIDARG;
    if (!(format->dwAspect & DVASPECT_CONTENT))
        return DV_E_DVASPECT;
    if (format->lindex != -1)
        return DV_E_LINDEX;
    if (!(format->tymed & TYMED_HGLOBAL))
        return DV_E_TYMED;
    return S_OK;
}

HRESULT CIVDDataObject::EnumFormatEtc(DWORD /*direction*/, IEnumFORMATETC** out)
{
    if (!out)
        return E_POINTER;
    return CreateComObject<CIVDEnumFmtEtc>(IID_IEnumFORMATETC, reinterpret_cast<void**>(out));
}

// This method and the ones below it, down to EnumDAdvise, refuse with E_NOTIMPL: the data can only
// be fetched through GetData, cannot be replaced from outside and sends no change notices.
HRESULT CIVDDataObject::GetDataHere(FORMATETC* /*format*/, STGMEDIUM* /*medium*/)
{
    TANSY_LOG(misc::LOG_INFO, "GetDataHere");
    return E_NOTIMPL;
}

HRESULT CIVDDataObject::GetCanonicalFormatEtc(FORMATETC* /*in*/, FORMATETC* /*out*/)
{
    TANSY_LOG(misc::LOG_INFO, "GetCanonicalFormatEtc");
    return E_NOTIMPL;
}

HRESULT CIVDDataObject::SetData(FORMATETC* /*format*/, STGMEDIUM* /*medium*/, BOOL /*release*/)
{
    TANSY_LOG(misc::LOG_INFO, "SetData");
    return E_NOTIMPL;
}

HRESULT CIVDDataObject::DAdvise(FORMATETC* /*format*/, DWORD /*advf*/, IAdviseSink* /*sink*/, DWORD* /*connection*/)
{
    TANSY_LOG(misc::LOG_INFO, "DAdvise");
    return E_NOTIMPL;
}

HRESULT CIVDDataObject::DUnadvise(DWORD /*connection*/)
{
    TANSY_LOG(misc::LOG_INFO, "DUnadvise");
    return E_NOTIMPL;
}

HRESULT CIVDDataObject::EnumDAdvise(IEnumSTATDATA** /*out*/)
{
    TANSY_LOG(misc::LOG_INFO, "EnumDAdvise");
    return E_NOTIMPL;
}

HRESULT VDMakeDataObject(CIVDShellFolder* folder, const PidlListNode* selection, int mode, CIVDDropSource* source,
                         IDataObject** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    CIVDDataObject* object = nullptr;
    // The reference that comes with creation passes to the caller through out on success and is
    // dropped below when _Init fails.
    HRESULT hr = CreateComObjectRaw(&object);
    if (FAILED(hr))
        return hr;
    hr = object->_Init(folder, selection);
    if (SUCCEEDED(hr)) {
        object->SetClipboardMode(mode);
        object->SetDropSource(source);
        *out = object;
        return S_OK;
    }
    object->Release();
    return hr;
}

void VDInstallDataObjects()
{
    // The current set is read, changed in one field and written back, so the makers installed by
    // others stay in place.
    VDViewSeams seams = VDGetViewSeams();
    seams.dataObject = &VDMakeItemDataObject;
    VDSetViewSeams(seams);
}
