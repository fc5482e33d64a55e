// Stands in for the sync engine's entry points until Tansyi exports them (TansyiEntry.h): the engine
// starts (a null callback is refused, as the engine refuses it), holds no databases and runs nothing.
#include "app/TansyiEntry.h"

int TANSYI_Initialize(TansyiNotifyCallback callback)
{
    return callback ? 0 : -1;
}
int TANSYI_Destroy()
{
    return 0;
}
int TANSYI_InitSurveillance()
{
    return 0;
}
int TANSYI_RunTask()
{
    return 0;
}
int TANSYI_StartXmppClient()
{
    return 0;
}
int TANSYI_PauseSync(bool)
{
    return 0;
}
CUIDdatabase* TANSYI_GetUIDB()
{
    return nullptr;
}
int TANSYI_IsFilterFile(const char16_t*)
{
    return 0;
}
