// Qt's data seen by a module: an IDataObject over a QMimeData (a paste from the clipboard, a drop
// from another program). MIME types that carry a registered format name hand out their bytes under
// that format; local file URLs hand out a file list (CF_HDROP). The mime data is not owned: when Qt
// deletes it (the clipboard changed) every request answers E_UNEXPECTED.
#pragma once

#include "platform/com/ComObject.h"
#include "platform/shell/DataObject.h"

#include <QPointer>
#include <vector>

class QMimeData;

class CMimeDataObject : public CComObject<CMimeDataObject, IDataObject>
{
public:
    explicit CMimeDataObject(const QMimeData* mime);

    // The data object behind mime: the original object when mime is one of ours (a paste inside this
    // process), else a new CMimeDataObject. E_POINTER for a null out, E_INVALIDARG for null mime.
    static HRESULT FromMimeData(const QMimeData* mime, IDataObject** out);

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
    std::vector<FORMATETC> Offered() const;

    QPointer<QMimeData> m_mime;
};
