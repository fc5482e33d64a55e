// QMimeData over an IDataObject.
#include "platform/shellqt/DataObjectMime.h"

#include "platform/com/ComPtr.h"
#include "platform/shell/ClipFormats.h"
#include "platform/shell/DropFiles.h"
#include "platform/shellqt/ShellMime.h"

#include <QUrl>

// Presents an IDataObject to Qt as mime data, holding a reference to it for as long as the mime
// data lives. Listing and testing formats only enumerates them; the object's GetData runs when Qt
// retrieves one. Bytes pass through unchanged, except that a CF_HDROP file list is parsed and
// rebuilt as URLs. A null object acts as one with no formats.
CDataObjectMime::CDataObjectMime(IDataObject* data) : m_data(data)
{
    if (m_data)
        m_data->AddRef();
}

CDataObjectMime::~CDataObjectMime()
{
    if (m_data)
        m_data->Release();
}

QStringList CDataObjectMime::formats() const
{
    QStringList mimeTypes;
    CComPtr<IEnumFORMATETC> formats;
    if (!m_data || FAILED(m_data->EnumFormatEtc(DATADIR_GET, &formats)) || !formats)
        return mimeTypes;
    FORMATETC format{};
    ULONG fetched = 0;
    // A bound on a misbehaving enumerator that never ends.
    for (int i = 0; i < 4096 && formats->Next(1, &format, &fetched) == S_OK && fetched == 1; ++i) {
        // Fetch reads only global memory, so a format offered solely in another medium would be
        // listed but never delivered.
        if (!(format.tymed & TYMED_HGLOBAL))
            continue;
        const QString mimeType = CShellMime::MimeOf(format.cfFormat);
        // Formats without a mime name are left out, and several that share one are listed once.
        if (!mimeType.isEmpty() && !mimeTypes.contains(mimeType))
            mimeTypes.append(mimeType);
    }
    return mimeTypes;
}

// Enumerates anew at each call and fetches no data, so a test can't start a download.
bool CDataObjectMime::hasFormat(const QString& mimeType) const
{
    return formats().contains(mimeType);
}

// The bytes are copied out before the medium is released. A medium of another kind is released
// too, and reported as false.
bool CDataObjectMime::Fetch(UINT format, QByteArray& bytes) const
{
    FORMATETC request{static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (!m_data || FAILED(m_data->GetData(&request, &medium)))
        return false;
    const bool inMemory = medium.tymed == TYMED_HGLOBAL && medium.hGlobal;
    if (inMemory)
        bytes = QByteArray(static_cast<const char*>(GlobalLock(medium.hGlobal)),
                           static_cast<qsizetype>(GlobalSize(medium.hGlobal)));
    ReleaseStgMedium(&medium);
    return inMemory;
}

// An invalid QVariant is the answer to every failure: a format not offered, a fetch that failed or
// a file list that can't be parsed.
QVariant CDataObjectMime::retrieveData(const QString& mimeType, QMetaType type) const
{
    if (!hasFormat(mimeType))
        return {};
    const UINT format = CShellMime::FormatOf(mimeType);
    QByteArray bytes;
    if (!format || !Fetch(format, bytes))
        return {};
    if (format != CF_HDROP)
        return bytes;
    std::vector<std::u16string> paths;
    if (!CDropFiles::Parse(bytes.constData(), static_cast<size_t>(bytes.size()), paths))
        return {};
    QVariantList urls;
    QByteArray uriList;
    for (const std::u16string& path : paths) {
        const QUrl url = QUrl::fromLocalFile(QString::fromStdU16String(path));
        urls.append(url);
        uriList += url.toEncoded() + "\r\n";
    }
    if (type.id() == QMetaType::QVariantList || type.id() == QMetaType::QUrl)
        return urls;
    return uriList;
}
