// The new cloud folder dialog against the local cloud: names refused before anything is sent (length,
// characters, folders listed), the server's sensitive-word refusal in the error line, the suspended
// account's and every other failure in a box, and a name the server takes.
#include "support/DialogCloud.h"

#include "app/NewRemoteFolderDlg.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

class NewRemoteFolderCloud : public apptest::DialogCloudTest
{
protected:
    struct tagOutcome
    {
        bool accepted = false;
        std::string errorLine;
        std::wstring buffer;
    };

    tagOutcome Confirm(const QString& typed, const std::vector<tagCatalogInfo>& listed = {})
    {
        tagOutcome outcome;
        CNewRemoteFolderDlg dialog(nullptr);
        dialog.SetCatalogList(&outcome.buffer, listed);
        EXPECT_TRUE(dialog.Create());
        dialog.findChild<QLineEdit*>("NewSynFolderEdit")->setText(typed);
        dialog.OnBtnClickOK();
        outcome.accepted = dialog.result() == QDialog::Accepted;
        outcome.errorLine = dialog.ErrorText().toStdString();
        return outcome;
    }
};

tagCatalogInfo Listed(const std::string& name)
{
    tagCatalogInfo folder;
    folder.catalogName = name;
    return folder;
}

} // namespace

TEST_F(NewRemoteFolderCloud, RefusedNamesShowTheirTextAndNeverReachTheCloud)
{
    const std::vector<tagCatalogInfo> listed = {Listed(" Docs "), Listed("Photos")};
    struct
    {
        const char* name;
        QString typed;
        const char* errorLine;
    } const cases[] = {
        {"260 characters", QString(260, QChar(u'名')), "文件夹名字过长,请重新输入"},
        {"longer than a local name may be", QString(256, QLatin1Char('a')), "文件夹名字过长,请重新输入"},
        {"empty", QString(), "文件夹名字不能为空"},
        {"a number sign", QStringLiteral("a#b"), "命名含有非法字符或敏感词，请重新命名"},
        {"a percent sign", QStringLiteral("100%"), "命名含有非法字符或敏感词，请重新命名"},
        {"a slash", QStringLiteral("a/b"), "命名含有非法字符或敏感词，请重新命名"},
        {"a listed name, blanks aside", QStringLiteral("Docs  "), "文件名已存在，请重新输入"},
        {"the message itself", QStringLiteral("文件名已存在，请重新输入"), "文件名已存在，请重新输入"},
    };
    for (const auto& c : cases) {
        const tagOutcome outcome = Confirm(c.typed, listed);
        EXPECT_FALSE(outcome.accepted) << c.name;
        EXPECT_EQ(outcome.errorLine, c.errorLine) << c.name;
    }
    EXPECT_EQ(Names(servertest::kRootCatalog).count("Docs"), 0u);
    EXPECT_TRUE(m_boxTexts.empty());
}

TEST_F(NewRemoteFolderCloud, TheServerMakesTheFolderOrItsRefusalIsShown)
{
    // Another letter case is another name; 255 bytes still fit a local name.
    const QString longest(255, QLatin1Char('b'));
    for (const QString& typed : {QStringLiteral("docs"), longest}) {
        const tagOutcome made = Confirm(typed, {Listed("Docs")});
        EXPECT_TRUE(made.accepted) << typed.toStdString();
        EXPECT_EQ(made.buffer, typed.toStdWString());
        EXPECT_EQ(Names(servertest::kRootCatalog).count(typed.toStdString()), 1u);
    }

    // The cloud's sensitive-word refusal: the error line, and the buffer already holds the name.
    const tagOutcome sensitive = Confirm(QStringLiteral("含敏感词的文件夹"));
    EXPECT_FALSE(sensitive.accepted);
    EXPECT_EQ(sensitive.errorLine, "命名含有非法字符或敏感词，请重新命名");
    EXPECT_EQ(sensitive.buffer, L"含敏感词的文件夹");
    EXPECT_TRUE(m_boxTexts.empty());

    // A suspended account gets its own text, anything else the general one; the dialog stays.
    ASSERT_TRUE(m_cloud.Fault(
        {.path = "/devapp/ICatalog", .root = "creatCatalog", .action = "result", .resultCode = 9541}));
    AnswerNextBox();
    EXPECT_FALSE(Confirm(QStringLiteral("Suspended")).accepted);
    ASSERT_TRUE(m_cloud.Fault(
        {.path = "/devapp/ICatalog", .root = "creatCatalog", .action = "result", .resultCode = 200000500}));
    AnswerNextBox();
    EXPECT_FALSE(Confirm(QStringLiteral("Failed")).accepted);
    EXPECT_EQ(m_boxTexts, (std::vector<std::string>{"您的号码已停机,暂时无法使用Brindle业务",
                                                    "新建文件夹失败，请重试！"}));
    EXPECT_EQ(Names(servertest::kRootCatalog).count("Failed"), 0u);
}
