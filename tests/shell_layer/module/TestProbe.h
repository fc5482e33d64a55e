// What the shell-layer tests share with their test module (module/): the class ids it serves, and a
// probe interface through which a test looks inside the module (its live objects, its lock count,
// its own log, its registered formats) and has it make a data object.
#pragma once

#include "platform/com/Unknown.h"
#include "platform/shell/DataObject.h"

#include <cstddef>

namespace shelltest {

// The object under test: IPersistFolder2 (so IPersistFolder and IPersist too) and IQueryInfo.
inline constexpr CLSID kClsidTestFolder = MakeGuid("{7C0D5E6A-1B2C-4D3E-8F40-5A6B7C8D9E01}");
inline constexpr CLSID kClsidTestProbe = MakeGuid("{7C0D5E6A-1B2C-4D3E-8F40-5A6B7C8D9E02}");
// Registered to the module by a test, never served by it.
inline constexpr CLSID kClsidNotServed = MakeGuid("{7C0D5E6A-1B2C-4D3E-8F40-5A6B7C8D9E03}");
inline constexpr char kTestFolderProgId[] = "ShellLayer.TestFolder";
inline constexpr char16_t kInfoTip[] = u"测试 folder";
// The module's private format, as the drive's "NSEDRAGDROP".
inline constexpr char kPrivateFormat[] = "ShellLayerPrivate";

struct ITestProbe : IUnknown
{
    using Base = IUnknown;
    static constexpr IID kIid = MakeGuid("{7C0D5E6A-1B2C-4D3E-8F40-5A6B7C8D9E10}");

    virtual long LiveFolders() = 0;
    virtual long ModuleLocks() = 0;
    // The module's own misc::CLog::Instance(), and a line written through it.
    virtual const void* LogInstance() = 0;
    virtual void WriteLog(const char* text) = 0;
    virtual UINT RegisterFormat(const char* name) = 0;
    // A data object offering kPrivateFormat (the given bytes) and a file list of the given paths.
    virtual HRESULT MakeDataObject(const void* bytes, size_t size, const char16_t* const* paths, size_t count,
                                   IDataObject** out) = 0;
    // How many GetData calls the module's data objects have answered.
    virtual long GetDataCalls() = 0;

protected:
    ~ITestProbe() = default;
};

} // namespace shelltest
