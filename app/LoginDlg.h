// CLoginDlg: the sign-in window, as much of it as the start-up needs: the window titled "登录" that
// a second start brings forward (through its endpoint), that the start-up runs modally and that
// reports a successful sign-in to the application. The sign-in itself (the account server, remembered
// accounts, verify codes) is not in it yet: its button only says so.
//
// Until it is, one hook drives a start past the window: with TANSY_SIGNIN_AS set to a mobile number
// in the environment, the window takes the sign-in of that account as confirmed as soon as it shows.
// Tests and the run script use it; nothing else sets it.
#pragma once

#include "app/WndEndpoint.h"

#include <QDialog>

#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CLoginDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr char kTitle[] = "登录";
    static constexpr char kSignInHook[] = "TANSY_SIGNIN_AS";

    explicit CLoginDlg(QWidget* parent = nullptr);
    ~CLoginDlg() override;

    // The instant-messaging credential of a hand-over start and the portal's domain list.
    void SetChirrupCredential(const std::string& credential, const std::string& domains);
    // A sign-in the server confirmed: the account becomes g_CurUser, the sign-in mutex is taken, the
    // application is told and the window closes with success.
    void OnSignedIn(const std::wstring& mobileNumber);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnLoginClicked();
    int OnCopyData(const plat::CopyData& msg);

    QLineEdit* m_pAccountEdit;
    QLineEdit* m_pPasswordEdit;
    QCheckBox* m_pPswCheck;
    QPushButton* m_pLoginBtn;
    QLabel* m_pTipStatic;
    CWndEndpoint m_endpoint;
    std::string m_strCredential;
    std::string m_strDomains;
};
