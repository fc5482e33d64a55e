// Modal boxes answered by a timer (ModalAnswer.h).
#include "ModalAnswer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWindow>

namespace apptest {

namespace {

constexpr int kPollMs = 5;

} // namespace

ModalAnswer::ModalAnswer(QString control, std::function<void(QDialog&)> look, bool exposed)
    : m_pTimer(new QTimer)
{
    m_pTimer->setInterval(kPollMs);
    QObject::connect(m_pTimer, &QTimer::timeout, m_pTimer, [this, control, look, exposed] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        if (exposed && !(box->windowHandle() && box->windowHandle()->isExposed()))
            return;
        m_pTimer->stop();
        m_bAnswered = true;
        if (look)
            look(*box);
        if (control.isEmpty())
            return;
        if (auto* button = box->findChild<QAbstractButton*>(control))
            button->click();
        else
            box->done(-100); // the control is missing: end the box so the test can report it
    });
    m_pTimer->start();
}

ModalAnswer::~ModalAnswer()
{
    delete m_pTimer.data();
}

} // namespace apptest
