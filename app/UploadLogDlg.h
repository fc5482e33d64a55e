// CUploadLogDlg: the feedback window "意见反馈" (form "UploadLogDUI"): the user's text, at least ten
// characters once trimmed, and whether the program's logs go with it ("UploadlogCheck", checked at
// first). OK ends the window and starts the report through CTansyApp::StartUploadLogTask with the
// title "用户反馈问题"; an empty text is told in a box, a short one swaps the prompt for the warning
// until the text is long enough. GUI thread only.
#pragma once

#include "skin/SkinObjRes.h"

#include <QDialog>

class CUploadLogDlg : public QDialog
{
public:
    static constexpr int kMinChars = 10;

    explicit CUploadLogDlg(QWidget* parent = nullptr);

    // Builds the form; false (logged) without the skin.
    bool Create();

protected:
    void customEvent(QEvent* event) override;

private:
    void OnDUILButtonUp(QWidget* control);
    void OnOk();
    void OnEditChange();

    IDUIStatic* m_pCloseBtn = nullptr;
    IDUIStatic* m_pMinBtn = nullptr;
    IDUIStatic* m_pOkBtn = nullptr;
    IDUIStatic* m_pCancelBtn = nullptr;
    IDUIStatic* m_pEdit = nullptr;
    IDUIStatic* m_pCheck = nullptr;
    IDUIStatic* m_pTitle = nullptr;
    IDUIStatic* m_pWarn = nullptr;
};
