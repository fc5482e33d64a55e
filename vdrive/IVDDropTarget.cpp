/*
 * Receives drags over the cloud drive and passes drops on to the folder. DragEnter sorts the data
 * into a kind: 2 for cloud items, 1 for local files, 0 for neither; the effects reported
 * afterwards and the drop itself follow from that kind. Drop works out the item list of the target
 * folder and gives it to the folder's _DoDrop together with the data. Two globals outlive the
 * single call: g_bDragOverCloudView, which the data object reads before it starts a download, and
 * g_nDropHighlightItem, the row whose highlight has to be taken back.
 */
#include "IVDDropTarget.h"

#include "IVDShellFolder.h"
#include "IVDShellView.h"
#include "VDDragState.h"
#include "VDListView.h"
#include "VDDragDropBlock.h"
#include "VDModule.h"
#include "VDPidlMgr.h"
#include "VDShellFolderSeams.h"
#include "VDViewMessages.h"

#include "Logger/FuncTrace.h"
#include "platform/misc/TextLog.h"
#include "platform/shell/ClipFormats.h"

int g_bDragOverCloudView = 0;
int g_nDropHighlightItem = -1;

namespace {

DWORD DropEffectOf(int kind)
{
    return kind == 1 ? DROPEFFECT_COPY : kind == 2 ? DROPEFFECT_MOVE : DROPEFFECT_NONE;
}

CIVDShellView* DropViewOf(CIVDShellFolder* folder)
{
    // Null when there is no current view or it is of another class; DragOver then highlights
    // nothing and Drop turns to the fixed target.
    return folder ? dynamic_cast<CIVDShellView*>(folder->CurrentView()) : nullptr;
}

int DropRowAt(CIVDShellView* view, POINTL pt)
{
    CVDListView* list = view ? view->ListWindow() : nullptr;
    if (!list)
        return -1;
    // The drag's point is in screen coordinates, while the hit test wants the list's own.
    return list->HitTest(list->mapFromGlobal(QPoint(pt.x, pt.y)));
}

HRESULT MakeCloudDropTarget(CIVDShellFolder* folder, LPCITEMIDLIST target, IDropTarget** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    CIVDDropTarget* object = nullptr;
    HRESULT hr = CreateComObjectRaw(&object);
    if (FAILED(hr))
        return hr;
    hr = object->_Init(folder, target);
    if (SUCCEEDED(hr))
        hr = object->QueryInterface(IID_IDropTarget, reinterpret_cast<void**>(out));
    // QueryInterface has added the caller's reference by now, so dropping the one from creation is
    // right on both paths: the object lives on after success and goes away after a failure.
    object->Release();
    return hr;
}

} // namespace

void CIVDDropTarget::Install()
{
    VDSetDropTargetFactory(&MakeCloudDropTarget);
}

void CIVDDropTarget::FinalRelease()
{
    if (!m_pFolder) {
        TANSY_LOG(misc::LOG_ERROR, "CDropTarget::FinalRelease() m_pFolder==NULL");
        return;
    }
    m_pFolder->Release();
    m_pFolder = nullptr;
    VDPidlMgr::Delete(m_target);
    m_target = nullptr;
    m_kind = 0;
}

HRESULT CIVDDropTarget::_Init(CIVDShellFolder* folder, LPCITEMIDLIST target)
{
    if (!folder) {
        TANSY_LOG(misc::LOG_ERROR, "CDropTarget::_Init() pFolder==NULL");
        return E_FAIL;
    }
    if (m_pFolder)
        m_pFolder->Release();
    m_pFolder = folder;
    m_pFolder->AddRef();
    VDPidlMgr::Delete(m_target);
    m_target = target ? VDPidlMgr::Copy(target) : nullptr;
    return S_OK;
}

DWORD CIVDDropTarget::_QueryDrop() const
{
    return DropEffectOf(m_kind);
}

HRESULT CIVDDropTarget::DragEnter(IDataObject* data, DWORD /*keys*/, POINTL /*pt*/, DWORD* effect)
{
    XLOG_FUNC_TRACE("CIVDDropTarget::DragEnter");
    g_bDragOverCloudView = 1;
    m_kind = 0;
    if (data) {
        FORMATETC format{static_cast<CLIPFORMAT>(vddrag::NseFormat()), nullptr, DVASPECT_CONTENT, -1,
                         TYMED_HGLOBAL};
        // The item list has to be asked for first. A cloud data object offers both formats, so
        // testing for CF_HDROP first would treat the drive's own items as local files to upload.
        if (data->QueryGetData(&format) == S_OK) {
            m_kind = 2;
        } else {
            format.cfFormat = CF_HDROP;
            if (data->QueryGetData(&format) == S_OK)
                m_kind = 1;
        }
    }
    if (effect)
        *effect = _QueryDrop();
    return S_OK;
}

HRESULT CIVDDropTarget::DragOver(DWORD /*keys*/, POINTL pt, DWORD* effect)
{
    CIVDShellView* view = DropViewOf(m_pFolder);
    if (view && view->ListWindow()) {
        const bool reportOrList = (view->ListWindow()->Style() & 0x1) != 0;
        const int row = DropRowAt(view, pt);
        if (row >= 0) {
            // Moving from row 3 to row 5 deselects 3 first and then selects 5, which becomes the
            // remembered row.
            if (reportOrList && g_nDropHighlightItem >= 0 && g_nDropHighlightItem != row &&
                view->SetCurItemSelected(false, g_nDropHighlightItem))
                g_nDropHighlightItem = -1;
            if (view->SetCurItemSelected(true, row))
                g_nDropHighlightItem = row;
        } else if (g_nDropHighlightItem >= 0 && !reportOrList) {
            // Off the rows the highlight is taken back only in the other styles; in report or list
            // style the last row keeps it until the pointer reaches another row.
            if (view->SetCurItemSelected(false, g_nDropHighlightItem))
                g_nDropHighlightItem = -1;
        }
    }
    if (effect)
        *effect = _QueryDrop();
    return S_OK;
}

HRESULT CIVDDropTarget::DragLeave()
{
    // With the kind gone, a Drop that no new DragEnter preceded does nothing.
    m_kind = 0;
    g_bDragOverCloudView = 0;
    return S_OK;
}

HRESULT CIVDDropTarget::Drop(IDataObject* data, DWORD /*keys*/, POINTL pt, DWORD* effect)
{
    XLOG_FUNC_TRACE("CIVDDropTarget::Drop");
    // Starts as "none" and gets the real effect only after _DoDrop succeeded, so a source that
    // deletes what was moved keeps its items when the drop is refused or fails.
    if (effect)
        *effect = DROPEFFECT_NONE;
    if (m_kind == 0 || !m_pFolder)
        return S_OK;
    LPITEMIDLIST target = nullptr;
    if (CIVDShellView* view = DropViewOf(m_pFolder)) {
        const int row = DropRowAt(view, pt);
        // The row's list is relative to the view's folder, so it is appended to the folder's own
        // list to make a full one. A row of type 2 is no target, and the drop then goes to the
        // view's folder.
        const LPCITEMIDLIST item = row >= 0 && view->ListWindow() ? view->ListWindow()->ItemData(row) : nullptr;
        const LPCITEMIDLIST own = m_pFolder->FolderList();
        if (item && VDPidlMgr::GetItemType(item) != 2)
            target = own ? VDPidlMgr::Concatenate(own, item) : VDPidlMgr::Copy(item);
        else
            target = own ? VDPidlMgr::Copy(own) : nullptr;
    } else if (m_target) {
        target = VDPidlMgr::Copy(m_target);
    }
    // Neither a view nor a fixed target gave a list, or the view's folder has none: the drive's
    // root is built as the target.
    if (!target) {
        VDItemFields root;
        root.kind = 3;
        root.specialIndex = VDModule::kTypeCloudRoot;
        const std::u16string name = VDModule::LoadString(109);
        root.name = name;
        target = VDPidlMgr::Create(root);
    }
    m_pFolder->m_bDragDrop = 1;
    const HRESULT hr = m_pFolder->_DoDrop(data, m_kind, target, m_kind);
    // Each branch above made its own copy, so it is freed here whether or not the drop worked.
    VDPidlMgr::Delete(target);
    if (FAILED(hr))
        return hr;
    if (effect)
        *effect = _QueryDrop();
    return S_OK;
}
