// Data transfer: what a drag, a paste or a shell item list carries. A data object offers formats
// (FORMATETC) and hands each out as a medium (STGMEDIUM); drop targets and drop sources take part in
// a drag. Registered format ids come from ClipFormats.h. The host bridges data objects to Qt's
// clipboard and drag (platform/shellqt).
#pragma once

#include "platform/com/Unknown.h"
#include "platform/shell/GlobalMem.h"
#include "platform/shell/ShellTypes.h"

struct IStream;
struct IAdviseSink;   // advise connections are not offered (OLE_E_ADVISENOTSUPPORTED)
struct IEnumSTATDATA;
struct DVTARGETDEVICE;

using CLIPFORMAT = uint16_t;

constexpr DWORD DVASPECT_CONTENT = 1;
constexpr DWORD TYMED_NULL = 0;
constexpr DWORD TYMED_HGLOBAL = 1;
constexpr DWORD TYMED_FILE = 2;
constexpr DWORD TYMED_ISTREAM = 4;
constexpr DWORD DATADIR_GET = 1;
constexpr DWORD DATADIR_SET = 2;

constexpr HRESULT DV_E_FORMATETC = MakeHResult(0x80040064);
constexpr HRESULT DV_E_LINDEX = MakeHResult(0x80040068);
constexpr HRESULT DV_E_TYMED = MakeHResult(0x80040069);
constexpr HRESULT DV_E_DVASPECT = MakeHResult(0x8004006B);
constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = MakeHResult(0x80040003);
constexpr HRESULT DATA_S_SAMEFORMATETC = 0x00040130;
constexpr HRESULT DRAGDROP_S_DROP = 0x00040100;
constexpr HRESULT DRAGDROP_S_CANCEL = 0x00040101;
constexpr HRESULT DRAGDROP_S_USEDEFAULTCURSORS = 0x00040102;
constexpr HRESULT CLIPBRD_E_CANT_OPEN = MakeHResult(0x800401D0);

constexpr DWORD DROPEFFECT_NONE = 0;
constexpr DWORD DROPEFFECT_COPY = 1;
constexpr DWORD DROPEFFECT_MOVE = 2;
constexpr DWORD DROPEFFECT_LINK = 4;
constexpr DWORD DROPEFFECT_SCROLL = 0x80000000;

// Key state of a drag.
constexpr DWORD MK_LBUTTON = 0x1;
constexpr DWORD MK_RBUTTON = 0x2;
constexpr DWORD MK_SHIFT = 0x4;
constexpr DWORD MK_CONTROL = 0x8;
constexpr DWORD MK_MBUTTON = 0x10;
constexpr DWORD MK_ALT = 0x20;

struct FORMATETC
{
    CLIPFORMAT cfFormat;
    DVTARGETDEVICE* ptd;
    DWORD dwAspect;
    LONG lindex;
    DWORD tymed;
};

// The receiver of a medium frees it with ReleaseStgMedium (unless pUnkForRelease says otherwise).
struct STGMEDIUM
{
    DWORD tymed;
    union {
        HGLOBAL hGlobal;
        IStream* pstm;
        LPWSTR lpszFileName;
    };
    IUnknown* pUnkForRelease;
};

void ReleaseStgMedium(STGMEDIUM* medium);

struct IEnumFORMATETC : IUnknown
{
    using Base = IUnknown;
    static constexpr IID kIid = MakeGuid("00000103-0000-0000-C000-000000000046");
    virtual HRESULT Next(ULONG count, FORMATETC* formats, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumFORMATETC** out) = 0;

protected:
    ~IEnumFORMATETC() = default;
};
inline constexpr const IID& IID_IEnumFORMATETC = IEnumFORMATETC::kIid;

struct IDataObject : IUnknown
{
    using Base = IUnknown;
    static constexpr IID kIid = MakeGuid("0000010E-0000-0000-C000-000000000046");
    virtual HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT QueryGetData(FORMATETC* format) = 0;
    virtual HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) = 0;
    // With release set the object takes over the medium.
    virtual HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) = 0;
    virtual HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) = 0;
    virtual HRESULT DAdvise(FORMATETC* format, DWORD advf, IAdviseSink* sink, DWORD* connection) = 0;
    virtual HRESULT DUnadvise(DWORD connection) = 0;
    virtual HRESULT EnumDAdvise(IEnumSTATDATA** out) = 0;

protected:
    ~IDataObject() = default;
};
inline constexpr const IID& IID_IDataObject = IDataObject::kIid;

struct IDropTarget : IUnknown
{
    using Base = IUnknown;
    static constexpr IID kIid = MakeGuid("00000122-0000-0000-C000-000000000046");
    virtual HRESULT DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) = 0;
    virtual HRESULT DragOver(DWORD keys, POINTL pt, DWORD* effect) = 0;
    virtual HRESULT DragLeave() = 0;
    virtual HRESULT Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) = 0;

protected:
    ~IDropTarget() = default;
};
inline constexpr const IID& IID_IDropTarget = IDropTarget::kIid;

struct IDropSource : IUnknown
{
    using Base = IUnknown;
    static constexpr IID kIid = MakeGuid("00000121-0000-0000-C000-000000000046");
    virtual HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keys) = 0;
    virtual HRESULT GiveFeedback(DWORD effect) = 0;

protected:
    ~IDropSource() = default;
};
inline constexpr const IID& IID_IDropSource = IDropSource::kIid;
