// What the login window's tests share: a window built from the program's skin with a given list of
// remembered logins, its named controls, clicks delivered as the skin delivers them, and a UI database
// that keeps the logins and passwords saved into it.
#pragma once

#include "NimbraProcess.h"
#include "OverlayTree.h"
#include "SkinTest.h"
#include "support/QtApp.h"

#include "app/LoginDlg.h"
#include "app/Tansy.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace apptest {

// A UI database whose login table and password store are kept in memory.
class LoginUIDatabase : public FakeUIDatabase
{
public:
    bool GetLoginRecords(std::vector<tagLoginRow>& rows) override
    {
        for (const auto& [account, row] : m_logins)
            rows.push_back(row);
        return true;
    }
    bool GetAccountPassword(const std::string& account, std::string& password) override
    {
        const auto it = m_passwords.find(account);
        password = it == m_passwords.end() ? std::string() : it->second;
        return it != m_passwords.end();
    }
    bool SaveLoginAccount(const std::string& account, const std::string& password, bool saveLogin) override
    {
        if (saveLogin)
            m_logins[account] = tagLoginRow{account, "2026-01-01 00:00:00", "", password.empty() ? 0 : 1};
        m_passwords[account] = password;
        return true;
    }
    const std::map<std::string, std::string>& Passwords() const { return m_passwords; }

private:
    std::map<std::string, tagLoginRow> m_logins;
    std::map<std::string, std::string> m_passwords;
};

// Pumps the GUI thread's events until the condition holds (or the deadline passes).
template <typename Condition> bool PumpUntil(Condition condition)
{
    return WaitUntil([&] {
        QApplication::processEvents();
        return condition();
    });
}

inline void Pump()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// The window and its controls, for a fixture to mix in.
class LoginWindowDriver
{
protected:
    void PrepareWindow()
    {
        QtApp();
        ASSERT_TRUE(OpenTestSkin());
        g_nLoginType = 0;
        g_bAutoLogin = false;
        g_bFirstBoot = false;
        theApp.SetUIDatabaseSource([this] { return &m_db; });
    }
    void ReleaseWindow()
    {
        m_dlg.reset();
        theApp.SetUIDatabaseSource(nullptr);
    }

    // Builds and shows the window with those remembered logins.
    CLoginDlg& Open(const std::vector<LoginUserInfo>& logins = {})
    {
        m_dlg = std::make_unique<CLoginDlg>();
        m_dlg->SetHistoryLogins(logins);
        EXPECT_TRUE(m_dlg->OnCreate());
        m_dlg->show();
        EXPECT_TRUE(PumpUntil([&] { return m_dlg->isVisible(); }));
        Pump();
        return *m_dlg;
    }

    template <typename T = QWidget> T* Control(const char* name) const
    {
        T* control = m_dlg->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    QRect At(const char* name) const { return Control(name)->geometry(); }
    QString Text(const char* name) const { return Control<QLineEdit>(name)->text(); }
    QString Hint(const char* name) const { return Control<QLineEdit>(name)->placeholderText(); }
    bool Shown(const char* name) const { return Control(name)->isVisible(); }
    void Click(const char* name)
    {
        Control<QAbstractButton>(name)->click();
        Pump();
    }
    void Type(const char* name, const QString& text)
    {
        QLineEdit* edit = Control<QLineEdit>(name);
        edit->setFocus();
        edit->clear();
        edit->insert(text);
        Pump();
    }
    // The label of a list's row, as the skin hands a click on it to the window.
    QAbstractButton* Row(const char* list, int index, const char* label) const
    {
        auto* view = Control<QListWidget>(list);
        if (!view || index >= view->count())
            return nullptr;
        QWidget* form = view->itemWidget(view->item(index));
        return form ? form->findChild<QAbstractButton*>(QString::fromLatin1(label)) : nullptr;
    }

    LoginUIDatabase m_db;
    std::unique_ptr<CLoginDlg> m_dlg;
};

class LoginWindowTest : public ::testing::Test, protected LoginWindowDriver
{
protected:
    void SetUp() override { PrepareWindow(); }
    void TearDown() override { ReleaseWindow(); }
};

} // namespace apptest
