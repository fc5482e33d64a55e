// CHelpDlg: the about window, drawn from the skin form "HelpDUI": the product name with the program's
// version (without its last part) and the product's web address as a link. Made once and afterwards
// only shown and hidden: its close and OK buttons hide it. GUI thread only.
//
//   CHelpDlg about;          // the application keeps one
//   if (about.Create()) about.show();
#pragma once

#include "skin/SkinObjRes.h"

#include <QDialog>
#include <QString>

#include <string>

class CHelpDlg : public QDialog
{
public:
    explicit CHelpDlg(QWidget* parent = nullptr);

    // Builds the form and sets the texts; false (logged) when there is no skin. Once is enough.
    bool Create();
    // "Brindle客户端V" and the version without its last dot and what follows (2.6.0.23: 2.6.0).
    static QString VersionText(const std::wstring& version);

protected:
    void customEvent(QEvent* event) override;

private:
    void OnInitDialog();

    bool m_bCreated = false;
    IDUIStatic* m_pCloseBtn = nullptr;
    IDUIStatic* m_pOkBtn = nullptr;
    IDUIStatic* m_pMinBtn = nullptr;
    IDUIStatic* m_pLinkBtn = nullptr;
    IDUIStatic* m_pVersionDesc = nullptr;
};
