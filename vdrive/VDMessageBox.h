// The drive's jobs tell the user through the program's skinned box: shown on the GUI thread, modal,
// caption "提示"; a worker that calls this waits until the box is closed.
#pragma once

class QString;
class QWidget;

void VDShowMessage(const QString& text, QWidget* owner = nullptr);
