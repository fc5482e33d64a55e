// The sync engine's entry points that the program's start-up and shutdown call, as Tansyi exports
// them. This header is the program's one seam to the engine: until Tansyi exports these, the program
// links TansyiStandIn.cpp (an engine that starts, has no databases and does nothing); when it does,
// this header gives way to the engine's own and the stand-in is removed. The names have C++ linkage
// here, so that meeting the engine's own declarations is a compile error, never a silent shadow.
#pragma once

class CUIDdatabase;

// The program's receiver of engine notifications (codes 2049 to 2081).
using TansyiNotifyCallback = int (*)(int code, void* param, int* extra);

int TANSYI_Initialize(TansyiNotifyCallback callback);
int TANSYI_Destroy();
int TANSYI_InitSurveillance();
int TANSYI_RunTask();
int TANSYI_StartXmppClient();
int TANSYI_PauseSync(bool taskRunnerOnly);
// The UI database, or null while the engine has none.
CUIDdatabase* TANSYI_GetUIDB();
