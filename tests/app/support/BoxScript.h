// What the tests of the sync-folder windows share: BoxScript answers the modal windows a click opens
// (message boxes and dialogs), one scripted step per window in the order they show, by polling on the
// GUI thread's own loop for the active modal window: it waits for a window, never for a time. A box
// that no step expects is answered with OK and kept as "<unexpected> ", so the test that did not expect
// it fails on the texts instead of hanging. Text and Shown read a named control of a window.
#pragma once

#include "skin/DUIIconText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace apptest {

// Answers the modal windows that show, one step each, in order; a window is answered once.
class BoxScript
{
public:
    using Step = std::function<void(QDialog&)>;

    BoxScript()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }

    void Add(Step step) { m_steps.push_back(std::move(step)); }
    // Clicks OK of the next box and keeps its text.
    void Ok()
    {
        Add([this](QDialog& box) { Click(box, "OKBtn"); });
    }
    // Clicks Cancel of the next box and keeps its text.
    void Cancel()
    {
        Add([this](QDialog& box) { Click(box, "CancelBtn"); });
    }
    // Types the path into the path dialog and clicks its OK.
    void TypePath(const std::string& path)
    {
        Add([this, path](QDialog& dialog) {
            auto* edit = dialog.findChild<QLineEdit*>("SyncPathInfoEdit");
            m_proposals.push_back(edit->text().toStdString());
            edit->clear();
            QTest::keyClicks(edit, QString::fromStdString(path));
            QTest::mouseClick(dialog.findChild<QAbstractButton*>("OKBtn"), Qt::LeftButton);
        });
    }
    bool Done() const { return m_steps.empty(); }
    // Answers nothing more (a later script takes the windows that show next).
    void Stop() { m_timer.stop(); }

    std::vector<std::string> m_texts;
    std::vector<std::string> m_proposals;

private:
    void Click(QDialog& box, const char* button)
    {
        const auto* content = box.findChild<CDUIIconText*>("TipIconAndContentBtn");
        m_texts.push_back(content ? content->text().toStdString() : "<no text>");
        QTest::mouseClick(box.findChild<QAbstractButton*>(button), Qt::LeftButton);
    }

    void Poll()
    {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box == m_last)
            return;
        if (m_steps.empty()) {
            // A box the test did not expect: kept, and closed so the test can report it.
            if (box->findChild<CDUIIconText*>("TipIconAndContentBtn")) {
                m_last = box;
                m_texts.push_back("<unexpected> ");
                Click(*box, "OKBtn");
            }
            return;
        }
        m_last = box;
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        step(*box);
    }

    QTimer m_timer;
    QPointer<QDialog> m_last;
    std::deque<Step> m_steps;
};

inline std::string Text(QWidget& window, const char* name)
{
    const auto* label = window.findChild<QLabel*>(name);
    return label ? label->text().toStdString() : "<missing>";
}

inline bool Shown(QWidget& window, const char* name)
{
    const auto* control = window.findChild<QWidget*>(name);
    return control && control->isVisible();
}

} // namespace apptest
