// The drive's message box from any thread (VDMessageBox.h).
#include "vdrive/VDMessageBox.h"

#include "platform/core/Event.h"
#include "skin/GuiCalls.h"
#include "skin/UIMessageBox.h"

#include <QCoreApplication>
#include <QString>
#include <QThread>

#include <memory>

void VDShowMessage(const QString& text, QWidget* owner)
{
    const QString caption = QStringLiteral("提示");
    // Text and caption are captured by value, so the posted call does not depend on the caller's
    // reference.
    auto show = [text, caption, owner] { ShowUIMessageBox(text, caption, UIMB_ONEBUTTON, 0, {}, owner); };
    // The GUI thread shows the box directly: posting and then waiting would block the thread that
    // has to run it.
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        show();
        return;
    }
    // Shared by the posted call and the waiter, so the event outlives whichever finishes first.
    auto closed = std::make_shared<plat::Event>(true, false);
    CGuiCalls::Post([show, closed] {
        show();
        closed->Set();
    });
    closed->Wait();
}
