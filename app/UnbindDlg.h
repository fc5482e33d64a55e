// CUnbindDlg: "更换帐号", the switch to another account: whether this account's sync-folder bindings
// are removed from the computer ("DeleteRadioBox") or kept ("NotDeleteRadioBox", chosen when it opens),
// then the application's UnBind. A failed UnBind leaves the dialog open. Built from the skin form
// "UnbindDUI"; modal, GUI thread only.
#pragma once

#include <QDialog>

#include <functional>

using IDUIStatic = QWidget;

class CUnbindDlg : public QDialog
{
public:
    // What OK runs with the choice (true: remove the bindings); CTansyApp::UnBind when not set.
    using UnbindAction = std::function<bool(bool clearData)>;

    explicit CUnbindDlg(QWidget* parent = nullptr, UnbindAction unbind = {});

    // Builds the form with "NotDeleteRadioBox" chosen; false (logged) without the skin.
    bool Create();
    // Create and exec: Accepted after a successful UnBind, else Rejected.
    int DoModal();

protected:
    void customEvent(QEvent* event) override;

private:
    UnbindAction m_unbind;
    IDUIStatic* m_pCloseBtn = nullptr;
    IDUIStatic* m_pOKBtn = nullptr;
    IDUIStatic* m_pCancelBtn = nullptr;
    IDUIStatic* m_pDeleteRadioBox = nullptr;
    IDUIStatic* m_pNotDeleteRadioBox = nullptr;
};
