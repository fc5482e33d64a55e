// CSkinFormHook: what turns a built form's Qt signals into the skin messages its owner window handles
// (UIMsgEvent.h): button clicks, edit changes, tab changes, list notices and scrolls, the mouse entering
// and leaving the window. It also lets the user drag a frameless window by the form's background. A
// child of the form, so it goes with it. Forms built for list items report through their list instead
// (DUIHelper.cpp).
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

class QWidget;

class CSkinFormHook : public QObject
{
public:
    // The property of a list that names the window its notices go to.
    static constexpr char kListOwnerProperty[] = "duiOwner";

    CSkinFormHook(QWidget* form, QWidget* owner);

    // Lets the moves of a pointer with no button held pass through a list row's form to the list: a
    // widget without mouse tracking swallows them, and the list's hover notice never comes.
    static void PassPointerMoves(QWidget* form);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void HookControls(QWidget* form);

    QWidget* m_pForm;
    QPointer<QWidget> m_pOwner;
    QPoint m_dragOffset;
    bool m_bDragging = false;
};
