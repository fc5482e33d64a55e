// The test module's data object: a private format and a file list, as the drive's data object offers
// "NSEDRAGDROP" and CF_HDROP. It counts the GetData calls it answers, so a test sees when a format was
// really asked for.
#include "TestProbe.h"

#include "platform/com/ComObject.h"
#include "platform/shell/ClipFormats.h"
#include "platform/shell/DropFiles.h"
#include "platform/shell/EnumFormatEtc.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Serves two formats, both as global memory. GetData lets QueryGetData decide whether a request
// can be met, then builds a new block for each call from the bytes and paths kept here. The
// setting, advising and in-place calls are refused.
class CTestDataObject : public CComObject<CTestDataObject, IDataObject>
{
public:
    // The counter is borrowed, not owned, and must outlive the object. The private format's id is
    // looked up by name once, here, and later requests are compared with that number.
    CTestDataObject(std::string bytes, std::vector<std::u16string> paths, std::atomic<long>* calls)
        : m_bytes(std::move(bytes)), m_paths(std::move(paths)), m_calls(calls),
          m_private(static_cast<CLIPFORMAT>(RegisterClipboardFormat(shelltest::kPrivateFormat)))
    {
    }

    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        if (!format || !medium)
            return E_POINTER;
        *medium = STGMEDIUM{};
        // A refused request returns before the counter moves, with the medium already emptied, so
        // the caller finds nothing in it to release.
        if (const HRESULT hr = QueryGetData(format); hr != S_OK)
            return hr;
        // Counted before the block is built, so a request that then runs out of memory is counted
        // too.
        ++*m_calls;
        HGLOBAL block = nullptr;
        if (format->cfFormat == CF_HDROP) {
            block = CDropFiles::Build(m_paths);
        } else {
            // QueryGetData lets just two formats through, so what isn't CF_HDROP is the private
            // one. With no bytes to offer, the copy is skipped.
            block = GlobalAlloc(GHND, m_bytes.size());
            if (block && !m_bytes.empty())
                std::memcpy(GlobalLock(block), m_bytes.data(), m_bytes.size());
        }
        if (!block)
            return E_OUTOFMEMORY;
        // The block now belongs to the caller, who frees it with ReleaseStgMedium.
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = block;
        return S_OK;
    }
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT QueryGetData(FORMATETC* format) override
    {
        if (!format)
            return E_INVALIDARG;
        if (format->cfFormat != m_private && format->cfFormat != CF_HDROP)
            return DV_E_FORMATETC;
        // tymed is a set of flags: a caller that accepts global memory among other media is
        // served, one that leaves it out gets DV_E_TYMED.
        return (format->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_TYMED;
    }
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override
    {
        if (!out)
            return E_POINTER;
        // SetData isn't implemented, so there are no formats to list for the other direction.
        if (direction != DATADIR_GET)
            return E_NOTIMPL;
        // Must name the same formats QueryGetData accepts, or callers would be offered one they
        // can't get.
        const FORMATETC formats[] = {{m_private, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL},
                                     {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}};
        return SHCreateStdEnumFmtEtc(2, formats, out);
    }
    HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    std::string m_bytes;
    std::vector<std::u16string> m_paths;
    // Shared with whoever made the object; atomic, so calls on several threads are all counted.
    std::atomic<long>* m_calls;
    CLIPFORMAT m_private;
};

} // namespace

// Stands outside the unnamed namespace so that TestModule.cpp can link to it. That file repeats
// the declaration by hand, so a changed signature has to be changed there as well.
HRESULT MakeTestDataObject(std::string bytes, std::vector<std::u16string> paths, std::atomic<long>* calls,
                           IDataObject** out)
{
    return CreateComObject<CTestDataObject>(IID_IDataObject, reinterpret_cast<void**>(out), std::move(bytes),
                                            std::move(paths), calls);
}
