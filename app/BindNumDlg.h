// CBindNumDlg: the prompt that sends the user to the account web page to bind a mobile number. Drawn
// from the skin form "BindNumDUI"; its bind button opens the page in the browser and closes the
// prompt, its close and cancel buttons only close it. Made afresh for every use (the launcher deletes
// the one before). GUI thread only.
//
//   prompt = std::make_unique<CBindNumDlg>(parent);
//   if (prompt->Create()) prompt->show();
#pragma once

#include "skin/SkinObjRes.h"

#include <QDialog>
#include <QString>

#include <string>

class CBindNumDlg : public QDialog
{
public:
    // Agreed with the account web page: the source code of the check value and the page it returns to.
    static constexpr char kSourceCode[] = "05";
    static constexpr char kBackUrl[] = "https://www.quorlane.com/Nimbra/proxy/umc.jsp";

    explicit CBindNumDlg(QWidget* parent = nullptr);

    // Builds the form; false (logged) when there is no skin.
    bool Create();
    // The account page's address: the configured page, the fixed parameters and back address, the pass
    // id and artifact when not empty, and the check value over the source code, back address, pass id
    // and artifact.
    static std::string BindNumUrl(const std::string& pageHeader, const std::string& passId,
                                  const std::string& artifact);
    // The address with the configured page and the current login's pass id and artifact.
    static std::string BindNumUrl();

protected:
    void customEvent(QEvent* event) override;

private:
    IDUIStatic* m_pCloseBtn = nullptr;
    IDUIStatic* m_pCancelBtn = nullptr;
    IDUIStatic* m_pBindNumBtn = nullptr;
};
