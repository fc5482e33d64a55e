// IDataObject over a QMimeData.
#include "platform/shellqt/MimeDataObject.h"

#include "platform/shell/ClipFormats.h"
#include "platform/shell/DropFiles.h"
#include "platform/shell/EnumFormatEtc.h"
#include "platform/shellqt/DataObjectMime.h"
#include "platform/shellqt/ShellMime.h"

#include <QMimeData>
#include <QUrl>
#include <cstring>

namespace {

// URLs that are not local files are skipped, so a list holding just web links gives no paths.
std::vector<std::u16string> LocalPaths(const QMimeData& mime)
{
    std::vector<std::u16string> paths;
    for (const QUrl& url : mime.urls())
        if (url.isLocalFile())
            paths.push_back(url.toLocalFile().toStdU16String());
    return paths;
}

// Null means no block could be allocated, which GetData turns into E_OUTOFMEMORY. An empty array
// skips the copy and hands back the block as allocated.
HGLOBAL CopyToGlobal(const QByteArray& bytes)
{
    HGLOBAL block = GlobalAlloc(GHND, static_cast<size_t>(bytes.size()));
    if (block && !bytes.isEmpty())
        std::memcpy(GlobalLock(block), bytes.constData(), static_cast<size_t>(bytes.size()));
    return block;
}

} // namespace

// The const is cast away just so that a QPointer<QMimeData> can track the object; the methods here
// only read through it.
CMimeDataObject::CMimeDataObject(const QMimeData* mime) : m_mime(const_cast<QMimeData*>(mime)) {}

HRESULT CMimeDataObject::FromMimeData(const QMimeData* mime, IDataObject** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!mime)
        return E_INVALIDARG;
    // Data that started in this process gets its source object back, and QueryInterface takes the
    // caller's reference. A CDataObjectMime without a data object is wrapped like foreign data.
    if (const auto* ours = dynamic_cast<const CDataObjectMime*>(mime); ours && ours->DataObject())
        return ours->DataObject()->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(out));
    return CreateComObject<CMimeDataObject>(IID_IDataObject, reinterpret_cast<void**>(out), mime);
}

std::vector<FORMATETC> CMimeDataObject::Offered() const
{
    std::vector<FORMATETC> offered;
    if (!m_mime)
        return offered;
    for (const QString& mimeType : m_mime->formats()) {
        const UINT format = CShellMime::FormatOf(mimeType);
        // Skips MIME types that stand for no format, and the file list when none of its URLs is
        // local: a drag of one https link has text/uri-list but offers no CF_HDROP.
        if (!format || (format == CF_HDROP && LocalPaths(*m_mime).empty()))
            continue;
        offered.push_back(FORMATETC{static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
    }
    return offered;
}

HRESULT CMimeDataObject::QueryGetData(FORMATETC* format)
{
    if (!format)
        return E_INVALIDARG;
    // Offered gives an empty list for deleted data, so without this test the answer would be
    // DV_E_FORMATETC, as for a format not offered.
    if (!m_mime)
        return E_UNEXPECTED;
    if (format->dwAspect != DVASPECT_CONTENT)
        return DV_E_DVASPECT;
    if (format->lindex != -1)
        return DV_E_LINDEX;
    // tymed is a mask of the media the caller accepts, so TYMED_HGLOBAL | TYMED_ISTREAM (1 | 4 =
    // 5) passes.
    if (!(format->tymed & TYMED_HGLOBAL))
        return DV_E_TYMED;
    for (const FORMATETC& offered : Offered())
        if (offered.cfFormat == format->cfFormat)
            return S_OK;
    return DV_E_FORMATETC;
}

HRESULT CMimeDataObject::GetData(FORMATETC* format, STGMEDIUM* medium)
{
    if (!format || !medium)
        return E_INVALIDARG;
    *medium = STGMEDIUM{};
    // This check also guards the code below: past it m_mime is alive and the format is one Offered
    // listed, so a file list has at least one path.
    if (const HRESULT hr = QueryGetData(format); hr != S_OK)
        return hr;
    HGLOBAL block = nullptr;
    if (format->cfFormat == CF_HDROP)
        block = CDropFiles::Build(LocalPaths(*m_mime));
    else
        block = CopyToGlobal(m_mime->data(CShellMime::MimeOf(format->cfFormat)));
    if (!block)
        return E_OUTOFMEMORY;
    medium->tymed = TYMED_HGLOBAL;
    // The cleared medium names no release object, so the block passes to the caller, who frees it
    // with ReleaseStgMedium.
    medium->hGlobal = block;
    return S_OK;
}

HRESULT CMimeDataObject::GetDataHere(FORMATETC* /*format*/, STGMEDIUM* /*medium*/)
{
    return E_NOTIMPL;
}

HRESULT CMimeDataObject::GetCanonicalFormatEtc(FORMATETC* /*in*/, FORMATETC* out)
{
    if (!out)
        return E_INVALIDARG;
    out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
}

HRESULT CMimeDataObject::SetData(FORMATETC* /*format*/, STGMEDIUM* /*medium*/, BOOL /*release*/)
{
    return E_NOTIMPL; // Qt's data is read-only here
}

HRESULT CMimeDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (direction != DATADIR_GET)
        return E_NOTIMPL;
    const std::vector<FORMATETC> offered = Offered();
    return SHCreateStdEnumFmtEtc(static_cast<UINT>(offered.size()), offered.data(), out);
}

HRESULT CMimeDataObject::DAdvise(FORMATETC* /*format*/, DWORD /*advf*/, IAdviseSink* /*sink*/, DWORD* /*connection*/)
{
    return OLE_E_ADVISENOTSUPPORTED;
}

HRESULT CMimeDataObject::DUnadvise(DWORD /*connection*/)
{
    return OLE_E_ADVISENOTSUPPORTED;
}

HRESULT CMimeDataObject::EnumDAdvise(IEnumSTATDATA** /*out*/)
{
    return OLE_E_ADVISENOTSUPPORTED;
}
