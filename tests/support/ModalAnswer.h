// Modal skinned boxes answered in window tests: ModalAnswer polls, on the GUI thread's own event loop,
// for the modal window to show, lets the test look at it and clicks one of its named controls. It
// waits for a condition, never for a time: a slow machine only makes it poll longer; when the box never
// shows, the caller's call returns by itself (it could not make the box) and the answer is dropped with
// the object.
#pragma once

#include <QPointer>
#include <QString>

#include <functional>

class QDialog;
class QTimer;

namespace apptest {

class ModalAnswer
{
public:
    // look: runs once the box shows (and, with exposed, once the display shows it), before the click.
    // An empty control name clicks nothing: the look closes the box itself.
    explicit ModalAnswer(QString control, std::function<void(QDialog&)> look = {}, bool exposed = false);
    ~ModalAnswer();
    ModalAnswer(const ModalAnswer&) = delete;
    ModalAnswer& operator=(const ModalAnswer&) = delete;

    // Whether the box showed and was answered.
    bool Answered() const { return m_bAnswered; }

private:
    QPointer<QTimer> m_pTimer;
    bool m_bAnswered = false;
};

} // namespace apptest
