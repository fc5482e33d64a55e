// The drive's notices to the user ("网络不可用，请稍后再试！" and the like) from code that runs on the
// listing threads. The host's side shows them on its GUI thread; until one is set they are logged. No
// widget is touched here.
#pragma once

#include <string>

// text and caption are the module's string ids (VDModule::LoadString).
using VDNoticeHandler = void (*)(int textId, int captionId);

// Null restores the logging default; answers the handler before.
VDNoticeHandler VDSetNoticeHandler(VDNoticeHandler handler);
void VDShowNotice(int textId, int captionId = 124);
