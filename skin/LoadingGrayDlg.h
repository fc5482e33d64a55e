// CLoadingGrayDlg: the grey overlay with a loading text and animation that the address-book window
// lays over itself while its contacts load. Drawn from the skin form "LoadingGrayDUI" of the skin it is
// given, else of the process's skin. Enter, Escape and the window manager's close do not close it: its
// owner hides or deletes it. GUI thread only.
#pragma once

#include "skin/SkinObjRes.h"

#include <QDialog>
#include <QString>

class CLoadingGrayDlg : public QDialog
{
public:
    explicit CLoadingGrayDlg(QWidget* parent = nullptr, ISkinObjResBase* skin = nullptr);

    // Builds the form and starts the animation; false (logged) when there is no skin.
    bool Create();
    void SetLoadingText(const QString& text);
    // Lays the overlay over that rectangle (screen coordinates): the grey grows or shrinks to it and
    // the panel with the animation and the text stays in its middle.
    void Cover(const QRect& area);

    void accept() override {}
    void reject() override {}

private:
    ISkinObjResBase* m_pSkin;
    IUIFormObj* m_pForm = nullptr;
    IDUIStatic* m_pLoadingStatic = nullptr;
    IDUIStatic* m_pLoadingAnimate = nullptr;
};
