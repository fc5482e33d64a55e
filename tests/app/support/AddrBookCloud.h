// The address-book window's test fixture: a local cloud with the address book's application keys, a
// selection limit of its own ("common.sharePageNums", 30 unless a test sets m_shareMax before SetUp), the
// portal's ticket, an address book of two groups, and the window opened, typed into and clicked as a
// person does.
#pragma once

#include "DialogCloud.h"
#include "WindowShot.h"

#include "app/LoginDlg.h"
#include "app/StaticEx.h"
#include "app/Tansy.h"
#include "app/UserInfoTable.h"
#include "app/WndAddrBook.h"
#include "app/XEdit.h"
#include "app/XListBox.h"
#include "app/XTreeCtrl.h"
#include "sdk/KestrelSdk.h"
#include "server/PortalCloud.h"
#include "support/Json.h"
#include "support/SdkConfig.h"
#include "support/TempDir.h"

#include <QAbstractButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace apptest {

template <typename Condition> bool PumpUntil(Condition condition)
{
    return apptest::WaitUntil([&] {
        QApplication::processEvents();
        return condition();
    });
}

class AddrBookCloud : public apptest::DialogCloudTest
{
protected:
    // The address book's application pair as shipped; both sides check the signatures with it.
    SdkKeys ClientKeys() const override
    {
        SdkKeys keys = DialogCloudTest::ClientKeys();
        for (const char* key : {"PellowOPApp_key", "PellowOPApp_secret"})
            keys.emplace_back(key, portaltest::ShippedSetting(key));
        return keys;
    }
    testsupport::LocalCloudOptions CloudOptions() const override
    {
        testsupport::WriteFile(m_settings.File("cloud.json"),
                               R"({"common_config": {"common.sharePageNums": ")" +
                                   std::to_string(m_shareMax) + R"("}})");
        return {.extraArgs = {"--config", m_settings.File("cloud.json")}};
    }

    void SetUp() override
    {
        for (const auto& [key, value] : ClientKeys())
            if (key != "Channel")
                servertest::RememberSecret(value);
        ASSERT_NO_FATAL_FAILURE(DialogCloudTest::SetUp());
        ASSERT_FALSE(testsupport::WriteSdkConfig(m_cloud, m_cloud.DataDir(), ClientKeys()).empty());
        // The account portal's ticket, as the sign-in hands it over: the address book's token is
        // asked for with it.
        bool parsed = false;
        const Json::Value session =
            testsupport::ParseJson(m_cloud
                                       .Control("POST", "/localcloud/control/sessions",
                                                "{\"account\":\"" + Account() + "\",\"kind\":\"st\"}")
                                       .body,
                                   &parsed);
        ASSERT_TRUE(parsed);
        tagSetTokenInfoExParam tokens;
        tokens.strUser = Account();
        tokens.strToken = m_token;
        tokens.strDeviceID = "PC-SDK-1";
        tokens.strBrindleHao = session["token"].asString();
        servertest::RememberSecret(tokens.strBrindleHao);
        ASSERT_EQ(SetTokenInfoEx(tokens), 0);
        ASSERT_NO_FATAL_FAILURE(Book());
        // The address book's token of this cloud (the SDK keeps tokens across tests).
        ASSERT_EQ(CLoginDlg::NimbraLoginAndGetToken({}), 0);
    }
    void TearDown() override
    {
        m_wnd.reset();
        WaitUserInfoLoader();
        ResetUserInfoTable();
        DialogCloudTest::TearDown();
    }

    // Two groups; 张三 is in both, 李四 in the second only, 王五 has a number stored with "+86".
    void Book()
    {
        const std::string body =
            "{\"account\":\"" + Account() +
            R"(","groups":[{"groupId":"1","isFake":0,"totalCount":2,"groupName":"家人"},)"
            R"({"groupId":"2","isFake":0,"totalCount":3,"groupName":"同事"}],)"
            R"("items":[{"contactId":"101","groups":["1","2"],"name":"张三","mobile":["13800000001"]},)"
            R"({"contactId":"102","groups":["2"],"name":"李四","mobile":["13800000002"]},)"
            R"({"contactId":"103","groups":["1","2"],"name":"王五","mobile":["+8618600000003"]}]})";
        bool parsed = false;
        const Json::Value answer = testsupport::ParseJson(
            m_cloud.Control("POST", "/localcloud/control/addressbook", body).body, &parsed);
        ASSERT_TRUE(parsed && answer["result"].asInt() == 0);
    }

    static tagVDItem Item(const std::u16string& name)
    {
        tagVDItem item;
        item.ID = u"1000000000000000001";
        item.Name = name;
        item.Type = 2;
        return item;
    }
    // Opens the window on a file of the cloud made for it (or on the item ID given); with wait, until
    // the tree is built and, in share mode, the people already sharing the item are listed.
    void Open(bool sms = false, const std::u16string& name = u"报告.doc", bool wait = true,
              const std::u16string& id = {})
    {
        tagVDItem item = Item(name);
        item.ID = id.empty() ? ItemId(name) : id;
        m_wnd = std::make_unique<CWndAddrBook>();
        m_wnd->SetVDData(sms, sms ? L"link-1" : L"", {item});
        ASSERT_TRUE(m_wnd->Create());
        m_wnd->BringToFront();
        if (!wait)
            return;
        ASSERT_TRUE(PumpUntil([&] { return m_wnd->IsContactLoaded(); }));
        if (!sms)
            ASSERT_TRUE(PumpUntil([&] { return m_wnd->IsSharedListed(); }));
        // The search matches the contact table, which the loader fills after the tree.
        WaitUserInfoLoader();
    }
    // The cloud file of that name the window shares (made once per test).
    std::u16string ItemId(const std::u16string& name)
    {
        if (m_itemId.empty()) {
            const std::vector<std::string> ids =
                PutFiles(servertest::kRootCatalog, {QString::fromStdU16String(name).toStdString()});
            EXPECT_EQ(ids.size(), 1u);
            if (!ids.empty())
                m_itemId = ids[0];
        }
        return std::u16string(m_itemId.begin(), m_itemId.end());
    }
    // The tree as "group/contact[*]" lines, * for a checked box.
    std::vector<std::string> TreeLines() const
    {
        std::vector<std::string> lines;
        for (QTreeWidgetItemIterator it(m_wnd->Tree()); *it; ++it) {
            const QTreeWidgetItem* item = *it;
            QString line = item->parent() ? item->parent()->text(0) + "/" + item->text(0) : item->text(0);
            if (item->checkState(0) == Qt::Checked)
                line += "*";
            lines.push_back(line.toStdString());
        }
        return lines;
    }
    void Type(const QString& text)
    {
        m_wnd->SearchEdit()->setFocus();
        for (const QChar c : text) {
            if (c.unicode() < 0x80)
                QTest::keyClick(m_wnd->SearchEdit(), c.toLatin1());
            else // a character the keyboard's input method gives: a key press with its text
                QTest::sendKeyEvent(QTest::Click, m_wnd->SearchEdit(), Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
        }
        QApplication::processEvents();
    }
    void Backspaces(int count)
    {
        for (int i = 0; i < count; ++i)
            QTest::keyClick(m_wnd->SearchEdit(), Qt::Key_Backspace);
        QApplication::processEvents();
    }
    // Clicks the check box of the item with the pointer (its group opened first).
    void ClickBox(QTreeWidgetItem* item)
    {
        CXTreeCtrl* tree = m_wnd->Tree();
        if (item->parent())
            item->parent()->setExpanded(true);
        QStyleOptionViewItem option;
        option.initFrom(tree);
        option.rect = tree->visualItemRect(item);
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box = tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, box.center());
        QApplication::processEvents();
    }
    QTreeWidgetItem* Find(const QString& group, const QString& name) const
    {
        for (QTreeWidgetItemIterator it(m_wnd->Tree()); *it; ++it)
            if ((*it)->text(0) == name && (*it)->parent() && (*it)->parent()->text(0) == group)
                return *it;
        return nullptr;
    }
    // How often the cloud met the rule on that path.
    long long Hits(const std::string& path)
    {
        bool parsed = false;
        const Json::Value answer =
            testsupport::ParseJson(m_cloud.Control("GET", "/localcloud/control/faults").body, &parsed);
        for (const Json::Value& rule : answer["faults"])
            if (rule["path"].asString() == path)
                return rule["hits"].asInt64();
        return -1;
    }

    int m_shareMax = 30;
    std::string m_itemId;
    testsupport::TempDir m_settings;
    std::unique_ptr<CWndAddrBook> m_wnd;
};

} // namespace apptest
