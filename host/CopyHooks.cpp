/*
 * Creates the registered copy-hook handlers once, in the constructor, and then puts each folder
 * operation to them in the order they were listed until one objects.
 */
#include "CopyHooks.h"

#include "ShellExtensions.h"

#include "platform/com/ComApi.h"

#include <QString>

CCopyHooks::CCopyHooks()
{
    for (const CLSID& clsid : CShellExtensions::Handlers({"Directory"}, CShellExtensions::kCopyHook)) {
        CComPtr<ICopyHookW> hook;
        if (SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICopyHookW, hook.PutVoid())) && hook)
            m_hooks.push_back(hook);
    }
}

UINT CCopyHooks::Ask(HWND owner, UINT operation, const std::string& source, DWORD sourceAttributes,
                     const std::string& destination, DWORD destinationAttributes)
{
    const std::u16string from = QString::fromStdString(source).toStdU16String();
    const std::u16string to = QString::fromStdString(destination).toStdU16String();
    for (const CComPtr<ICopyHookW>& hook : m_hooks) {
        // A delete has no destination, which the hook sees as a null pointer rather than an empty
        // text.
        const UINT answer = hook->CopyCallback(owner, operation, 0, from.c_str(), sourceAttributes,
                                               destination.empty() ? nullptr : to.c_str(), destinationAttributes);
        // Only these two answers stop the round; any other counts as consent, and with no hooks
        // the result is IDYES.
        if (answer == IDNO || answer == IDCANCEL)
            return answer;
    }
    return IDYES;
}
