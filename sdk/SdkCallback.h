// CSdkCallback: a caller's untyped callback on its way into a service call. The facade takes callbacks
// as void* (one export signature whatever the record), while the service library's calls take typed
// result functions; this converts to whichever function type the call's parameter has, so the export
// names the kind it registers and nothing else:
//
//   CAas::GetAasVerifyCode(req, ret, CSdkCallback::Registered(callback, EN_CALLBACK_GETAASVERIFYCODE), user);
#pragma once

#include "sdk/SdkFrame.h"

#include <type_traits>

class CSdkCallback
{
public:
    explicit CSdkCallback(void* callback) : m_callback(callback) {}

    // Registers callback under kind (a null one never, CSdkFrame::Register) and hands it on.
    static CSdkCallback Registered(void* callback, EN_CALLBACK kind)
    {
        CSdkFrame::Register(callback, kind);
        return CSdkCallback(callback);
    }

    template <class Function, std::enable_if_t<std::is_function_v<std::remove_pointer_t<Function>>, int> = 0>
    operator Function() const
    {
        return CSdkFrame::As<Function>(m_callback);
    }

private:
    void* m_callback;
};
