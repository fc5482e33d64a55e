// CUIEditEx: the in-place editor of the cloud folder tree (UITreeCtrlEx.h). It reports once when
// editing ends: Enter hides it and commits, Escape cancels and hides it, losing the focus inside its
// window while shown (a click elsewhere in the tree) hides it and commits. GUI thread only.
#pragma once

#include <QLineEdit>

#include <functional>

class CUIEditEx : public QLineEdit
{
    Q_OBJECT

public:
    static constexpr int kCommit = 0;
    static constexpr int kCancel = -1;

    explicit CUIEditEx(QWidget* parent);

    // Called with kCommit or kCancel when editing ends.
    std::function<void(int)> m_onEditDone;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Hide();
    void Report(int code);

    // Set while the editor hides itself, so that the focus it loses then reports nothing.
    bool m_bHiding = false;
};
