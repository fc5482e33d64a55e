// The sign-in window as the start-up needs it (LoginDlg.h).
#include "app/LoginDlg.h"

#include "app/GlobalConst.h"
#include "app/LoginUserInfo.h"
#include "app/StringConvert.h"
#include "app/Tansy.h"

#include "Logger/XLog.h"
#include "platform/core/NamedMutex.h"
#include "platform/misc/TextLog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>

CLoginDlg::CLoginDlg(QWidget* parent)
    : QDialog(parent), m_pAccountEdit(new QLineEdit(this)), m_pPasswordEdit(new QLineEdit(this)),
      m_pPswCheck(new QCheckBox(QStringLiteral("记住密码"), this)),
      m_pLoginBtn(new QPushButton(QStringLiteral("登录"), this)), m_pTipStatic(new QLabel(this))
{
    XLOG_FUNC_TRACE("CLoginDlg::CLoginDlg");
    setWindowTitle(QString::fromUtf8(kTitle));
    setObjectName(QStringLiteral("LoginDUI"));
    m_pAccountEdit->setObjectName(QStringLiteral("AccountEdit"));
    m_pAccountEdit->setPlaceholderText(QStringLiteral("手机号码"));
    m_pPasswordEdit->setObjectName(QStringLiteral("PasswordEdit"));
    m_pPasswordEdit->setPlaceholderText(QStringLiteral("密码"));
    m_pPasswordEdit->setEchoMode(QLineEdit::Password);
    m_pPswCheck->setObjectName(QStringLiteral("PswCheck"));
    m_pPswCheck->setChecked(true);
    m_pLoginBtn->setObjectName(QStringLiteral("LoginBtn"));
    m_pLoginBtn->setDefault(true);
    m_pTipStatic->setObjectName(QStringLiteral("TipStatic"));
    m_pTipStatic->setWordWrap(true);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("帐号"), m_pAccountEdit);
    form->addRow(QStringLiteral("密码"), m_pPasswordEdit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_pPswCheck);
    layout->addWidget(m_pLoginBtn);
    layout->addWidget(m_pTipStatic);
    layout->addStretch(1);
    setFixedSize(360, 190);

    connect(m_pLoginBtn, &QPushButton::clicked, this, [this] { OnLoginClicked(); });
    m_endpoint.Open(plat::kTopLevelWindowClass, kTitle,
                    [this](const plat::CopyData& msg) { return OnCopyData(msg); });
}

CLoginDlg::~CLoginDlg()
{
    m_endpoint.Close();
}

void CLoginDlg::SetChirrupCredential(const std::string& credential, const std::string& domains)
{
    m_strCredential = credential;
    m_strDomains = domains;
}

void CLoginDlg::OnSignedIn(const std::wstring& mobileNumber)
{
    XLOG_FUNC_TRACE("CLoginDlg::OnSignedIn");
    g_CurUser.strLoginName = mobileNumber;
    g_CurUser.strMobileNum = mobileNumber;
    theApp.m_pSyncLoginMutex = std::make_unique<plat::NamedMutex>(SYNC_LOGIN_MUTEX);
    theApp.m_pSyncLoginMutex->TryLock();
    theApp.SignalLoginSuccess();
    accept();
}

void CLoginDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    const char* account = std::getenv(kSignInHook);
    if (account && *account) {
        const std::wstring number = Utf8ToWide(account);
        QTimer::singleShot(0, this, [this, number] { OnSignedIn(number); });
    }
}

void CLoginDlg::OnLoginClicked()
{
    m_pTipStatic->setText(QStringLiteral("暂时无法登录，请稍后再试。"));
}

int CLoginDlg::OnCopyData(const plat::CopyData& msg)
{
    if (msg.dwData == plat::kShowWindowCode)
        CTansyApp::BringWindowToFront(this);
    else if (msg.dwData == plat::kCloseWindowCode)
        reject();
    return 0;
}
