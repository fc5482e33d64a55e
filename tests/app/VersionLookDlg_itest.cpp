// The file-versions window against the local cloud, driven with the pointer: a file of three versions
// listed "当前版本", "Version 2", "Version 1"; Version 1 restored (the cloud's current content then, and
// the engine asked to rescan with mode 2) and deleted (gone from the next listing); a file of one
// version, whose row has no radio box and whose buttons do nothing; Version 2 downloaded by the engine
// to a path typed into the save dialog, with that version's digest; a download that fails leaves the
// file already at the path as it was; and a 3 GiB version's size reaches the task whole. With
// TANSY_SCREENSHOT set (app_versionlook_screenshot under Xvfb) the listed window is kept as the display
// shows it.
#include "support/DialogCloud.h"
#include "support/TempDir.h"
#include "support/WindowShot.h"

#include "Public/inc/Database/TaskTableRow.h"
#include "Public/inc/Database/UserDB.h"
#include "Public/inc/Untils/StringConvert.h"
#include "app/VersionLookDlg.h"
#include "inc/server/src/ContentRecords.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <mutex>

using apptest::ModalAnswer;
using apptest::WaitUntil;

namespace {

constexpr const char* kVersionData[] = {"first version", "the second version", "third, the current one"};

class VersionLookCloud : public apptest::DialogCloudTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DialogCloudTest::SetUp());
        g_bNetDown = false;
        CVersionLookDlg::SetEngineCalls({[this](int mode) {
                                             m_rescans.push_back(mode);
                                             return 0;
                                         },
                                         [this](tagTaskTableRow* row) {
                                             m_queued.push_back(*row);
                                             return m_forward ? TANSYI_DownloadFile(row) : 0;
                                         }});
    }
    void TearDown() override
    {
        m_dlg.reset();
        CVersionLookDlg::SetEngineCalls({});
        g_bNetDown = true;
        DialogCloudTest::TearDown();
    }

    // A file in the cloud's root with one version per text.
    std::string PutVersions(const std::string& name, size_t count)
    {
        std::string id;
        for (size_t i = 0; i < count; ++i)
            id = m_disk.MakeFiles(Account(), servertest::kRootCatalog, {name}, kVersionData[i])[0];
        return id;
    }

    // The window for the file, shown, once its rows are there.
    void Open(const std::string& id, const std::string& path, int rows)
    {
        m_dlg = std::make_unique<CVersionLookDlg>();
        ASSERT_TRUE(m_dlg->Create());
        m_dlg->SetContentId(Utf8ToWide(id));
        m_dlg->show();
        ASSERT_TRUE(apptest::WaitShown(*m_dlg));
        ASSERT_EQ(m_dlg->GetFileVerInfo(Utf8ToWide(path), Utf8ToWide(id)), 0);
        ASSERT_TRUE(WaitRows(rows));
    }
    QListWidget* List() const { return m_dlg->findChild<QListWidget*>("VersionLookListView"); }
    bool WaitRows(int rows)
    {
        return WaitUntil([&] { QApplication::processEvents(); return List()->count() == rows && m_dlg->Versions().GetCount() == rows; });
    }
    // The row's cell controls by name.
    template <typename T>
    T* Cell(int row, const char* name) const
    {
        QWidget* widget = List()->itemWidget(List()->item(row));
        return widget ? widget->findChild<T*>(name) : nullptr;
    }
    std::vector<std::string> Labels() const
    {
        std::vector<std::string> labels;
        for (int i = 0; i < List()->count(); ++i) {
            const auto* cells = List()->itemWidget(List()->item(i));
            const QList<QLabel*> texts = cells->findChildren<QLabel*>("MediacyTextStatic");
            labels.push_back(texts.isEmpty() ? "<none>" : texts.last()->text().toStdString());
        }
        return labels;
    }
    std::vector<std::string> VersionNumbers() const
    {
        std::vector<std::string> numbers;
        for (int i = 0; i < m_dlg->Versions().GetCount(); ++i)
            numbers.push_back(WideToUtf8(m_dlg->Versions().GetAt(i)->GetFileVersion()));
        return numbers;
    }
    void Choose(int row)
    {
        QRadioButton* radio = Cell<QRadioButton>(row, "VersionLookRadioBox");
        ASSERT_NE(radio, nullptr);
        // The rows of a fresh listing are placed by the list's next layout pass.
        ASSERT_TRUE(WaitUntil([&] {
            QApplication::processEvents();
            return radio->isVisible() && radio->mapTo(List(), QPoint(0, 0)).y() >= 0;
        }));
        QTest::mouseClick(radio, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { QApplication::processEvents(); return m_dlg->ChosenRow() == row; }));
    }
    void Click(const char* name)
    {
        auto* button = m_dlg->findChild<QAbstractButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
    // Answers the save dialog by typing path into its name field and pressing Enter; an overwrite
    // question that follows is answered yes.
    std::unique_ptr<ModalAnswer> SaveAs(const std::string& path)
    {
        m_overwrite.reset();
        return std::make_unique<ModalAnswer>(QString(), [this, path](QDialog& box) {
            auto* chooser = qobject_cast<QFileDialog*>(&box);
            if (!chooser) {
                box.reject();
                return;
            }
            m_filters = chooser->nameFilters();
            m_overwrite = std::make_unique<ModalAnswer>(QString(), [](QDialog& question) {
                auto* ask = qobject_cast<QMessageBox*>(&question);
                if (ask && ask->button(QMessageBox::Yes))
                    QTest::mouseClick(ask->button(QMessageBox::Yes), Qt::LeftButton);
                else
                    question.reject();
            });
            auto* name = chooser->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            // Set whole: typed, the name's completer list would take the Return.
            name->setText(QString::fromStdString(path));
            QTest::keyClick(name, Qt::Key_Return);
        });
    }

    std::unique_ptr<CVersionLookDlg> m_dlg;
    std::vector<int> m_rescans;
    std::vector<tagTaskTableRow> m_queued;
    bool m_forward = false;
    QStringList m_filters;
    std::unique_ptr<ModalAnswer> m_overwrite;
    testsupport::TempDir m_dir;
};

} // namespace

TEST_F(VersionLookCloud, ListsRestoresAndDeletesVersions)
{
    const std::string id = PutVersions("notes.txt", 3);
    ASSERT_NO_FATAL_FAILURE(Open(id, m_dir.File("notes.txt"), 3));
    EXPECT_EQ(Labels(), (std::vector<std::string>{"当前版本", "Version 2", "Version 1"}));
    EXPECT_EQ(VersionNumbers(), (std::vector<std::string>{"3", "2", "1"}));
    EXPECT_FALSE(Cell<QRadioButton>(0, "VersionLookRadioBox")->isVisible()) << "the current version has no radio box";
    EXPECT_TRUE(Cell<QRadioButton>(2, "VersionLookRadioBox")->isVisible());

    // Version 1 restored: it becomes the cloud's current version, and the engine rescans.
    ASSERT_NO_FATAL_FAILURE(Choose(2));
    Click("RecoverBtn");
    ASSERT_TRUE(WaitRows(4));
    EXPECT_EQ(m_rescans, std::vector<int>{2});
    EXPECT_EQ(VersionNumbers(), (std::vector<std::string>{"4", "3", "2", "1"}));
    EXPECT_EQ(WideToUtf8(m_dlg->Versions().GetAt(0)->GetFileSize()), std::to_string(strlen(kVersionData[0])))
        << "the first version's content is current";
    EXPECT_EQ(m_dlg->ChosenRow(), -1);

    // Version 1 deleted: the next listing lacks it.
    ASSERT_NO_FATAL_FAILURE(Choose(3));
    Click("DeleteVersionInfoBtn");
    ASSERT_TRUE(WaitRows(3));
    EXPECT_EQ(m_rescans, (std::vector<int>{2, 2}));
    EXPECT_EQ(VersionNumbers(), (std::vector<std::string>{"4", "3", "2"}));
    EXPECT_EQ(Labels(), (std::vector<std::string>{"当前版本", "Version 2", "Version 1"}));

    // The cloud refuses: the box says so, the rescan still runs and the rows stay.
    ASSERT_TRUE(m_cloud.Fault({.path = "/devapp/IContent", .root = "mgtFileVer", .action = "result",
                               .resultCode = 200000500}));
    ASSERT_NO_FATAL_FAILURE(Choose(2));
    auto box = std::make_unique<ModalAnswer>("OKBtn", [this](QDialog& shown) {
        const auto* content = shown.findChild<CDUIIconText*>("TipIconAndContentBtn");
        m_boxTexts.push_back(content ? content->text().toStdString() : "<no text>");
    });
    Click("DeleteVersionInfoBtn");
    ASSERT_TRUE(WaitUntil([&] { QApplication::processEvents(); return m_rescans.size() == 3 && box->Answered(); }));
    EXPECT_EQ(m_boxTexts, std::vector<std::string>{"清除历史版本失败，请稍候重试！"});
    EXPECT_EQ(VersionNumbers(), (std::vector<std::string>{"4", "3", "2"}));
    EXPECT_TRUE(m_dlg->isEnabled());
}

TEST_F(VersionLookCloud, ShowsTheVersionsOfAFileInTheList)
{
    const std::string id = PutVersions("report.doc", 3);
    ASSERT_NO_FATAL_FAILURE(Open(id, m_dir.File("report.doc"), 3));
    ASSERT_TRUE(apptest::WaitShown(*m_dlg));
    ASSERT_NO_FATAL_FAILURE(Choose(1));
    EXPECT_EQ(m_dlg->windowTitle(), "历史版本查看");
    const QImage shot = apptest::ShotOf(*m_dlg);
    EXPECT_GT(apptest::Colours(shot), 8u);
    for (const char* name : {"RecoverBtn", "LoadToLocalBtn", "DeleteVersionInfoBtn", "ShutDownBtn", "CloseBtn"})
        EXPECT_TRUE(m_dlg->findChild<QWidget*>(name)->isVisible()) << name;
    EXPECT_TRUE(Cell<QRadioButton>(1, "VersionLookRadioBox")->isChecked());
    EXPECT_FALSE(Cell<QRadioButton>(2, "VersionLookRadioBox")->isChecked());
    QTest::keyClick(m_dlg.get(), Qt::Key_F1);
    QTest::keyClick(m_dlg.get(), Qt::Key_F12);
    EXPECT_TRUE(m_dlg->isVisible()) << "F1 and F12 do nothing";
    Click("ShutDownBtn");
    EXPECT_FALSE(m_dlg->isVisible());
}

TEST_F(VersionLookCloud, ASingleVersionOffersNothingToChoose)
{
    const std::string id = PutVersions("alone.txt", 1);
    ASSERT_NO_FATAL_FAILURE(Open(id, m_dir.File("alone.txt"), 1));
    EXPECT_EQ(Labels(), std::vector<std::string>{"当前版本"});
    EXPECT_FALSE(Cell<QRadioButton>(0, "VersionLookRadioBox")->isVisible());
    for (const char* name : {"RecoverBtn", "DeleteVersionInfoBtn", "LoadToLocalBtn"})
        Click(name);
    QApplication::processEvents();
    EXPECT_TRUE(m_rescans.empty());
    EXPECT_TRUE(m_queued.empty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(m_dlg->Versions().GetCount(), 1);

    // Without network each button says so first.
    g_bNetDown = true;
    for (const char* name : {"RecoverBtn", "DeleteVersionInfoBtn", "LoadToLocalBtn"}) {
        AnswerNextBox();
        Click(name);
    }
    EXPECT_EQ(m_boxTexts, std::vector<std::string>(3, "网络不可用，请稍后再试！"));
}

TEST_F(VersionLookCloud, ASameNamedFileBesideStopsTheRestoreOfAnotherName)
{
    // Version 1 was "old.txt"; the file is now "new.txt" and an "old.txt" lies beside it.
    const std::string id = m_disk.MakeFiles(Account(), servertest::kRootCatalog, {"new.txt"}, "a")[0];
    ASSERT_EQ(m_disk.MakeFiles(Account(), servertest::kRootCatalog, {"new.txt"}, "bb")[0], id);
    ASSERT_NO_FATAL_FAILURE(Open(id, m_dir.File("new.txt"), 2));
    // The listing's names as the window keeps them: the older row renamed as the cloud would list it.
    std::vector<tagGetContentInfoRet> listed(2);
    listed[0].contentInfo.contentName = "new.txt";
    listed[0].contentInfo.fileVersion = "2";
    listed[1].contentInfo.contentName = "old.txt";
    listed[1].contentInfo.fileVersion = "1";
    m_dlg->OnGetVersionRet(listed);
    testsupport::WriteFile(m_dir.File("old.txt"), "mine");
    ASSERT_NO_FATAL_FAILURE(Choose(1));
    AnswerNextBox();
    Click("RecoverBtn");
    EXPECT_EQ(m_boxTexts,
              std::vector<std::string>{"存在另一个同名文件，文件恢复失败！※您可以将该文件下载保存到其他文件夹。"});
    EXPECT_TRUE(m_rescans.empty()) << "no request went out";
}

TEST_F(VersionLookCloud, DownloadsAChosenVersionToATypedPath)
{
    const std::string id = PutVersions("paper.txt", 3);
    ASSERT_NO_FATAL_FAILURE(StartEngine());
    TANSYI_RunTask();
    m_forward = true;
    ASSERT_NO_FATAL_FAILURE(Open(id, m_dir.File("paper.txt"), 3));
    ASSERT_NO_FATAL_FAILURE(Choose(1));

    const std::string target = m_dir.File("saved.txt");
    {
        auto save = SaveAs(target);
        Click("LoadToLocalBtn");
        EXPECT_TRUE(save->Answered());
    }
    EXPECT_EQ(m_filters, (QStringList{"Files (*.txt)", "All Files (*)"}));
    ASSERT_EQ(m_queued.size(), 1u);
    EXPECT_EQ(m_queued[0].TYPE, DOWNLOAD_VERSION);
    EXPECT_EQ(m_queued[0].STATE, TASK_WAITING);
    EXPECT_EQ(m_queued[0].REL_DIR, target);
    EXPECT_EQ(m_queued[0].FILE_ID, id);
    EXPECT_EQ(m_queued[0].FILE_VERSION, "2");
    EXPECT_EQ(m_queued[0].TOTAL_SIZE, static_cast<int64_t>(strlen(kVersionData[1])));
    EXPECT_EQ(m_dlg->ChosenRow(), 1) << "the choice stays";
    ASSERT_TRUE(WaitUntil([&] { QApplication::processEvents(); return testsupport::Md5OfFile(target) == servertest::Md5Hex(kVersionData[1]); }));

    // The server fails every transfer of the next one: the file at the chosen path stays as it was.
    const std::string kept = m_dir.File("kept.txt");
    testsupport::WriteFile(kept, "my own text");
    ASSERT_TRUE(m_cloud.Fault({.path = "/storage/downloadFileServlet", .action = "status", .status = 500, .count = 0}));
    {
        auto save = SaveAs(kept);
        Click("LoadToLocalBtn");
        EXPECT_TRUE(save->Answered());
    }
    ASSERT_EQ(m_queued.size(), 2u);
    ASSERT_TRUE(WaitUntil([&] {
        QApplication::processEvents();
        std::vector<tagTaskTableRow> tasks;
        TANSYI_GetUserDB()->SelectAllTaskTable(tasks);
        for (const tagTaskTableRow& task : tasks)
            if (task.REL_DIR == kept && (task.STATE == TASK_EXCEPTION || task.STATE == TASK_FAILED))
                return true;
        return false;
    }));
    EXPECT_EQ(testsupport::ReadFile(kept), "my own text");
}

TEST_F(VersionLookCloud, AVersionOf3GiBIsQueuedWithItsWholeSize)
{
    const std::string id = PutVersions("big.iso", 2);
    ASSERT_NO_FATAL_FAILURE(Open(id, m_dir.File("big.iso"), 2));
    std::vector<tagGetContentInfoRet> listed(2);
    for (tagGetContentInfoRet& entry : listed) {
        entry.contentInfo.contentName = "big.iso";
        entry.contentInfo.contentSize = "3221225472";
        entry.contentInfo.updateTime = "20131210093005";
    }
    listed[0].contentInfo.fileVersion = "2";
    listed[1].contentInfo.fileVersion = "1";
    listed[1].contentInfo.updateTime = "2013";
    m_dlg->OnGetVersionRet(listed);
    const QList<QLabel*> first = List()->itemWidget(List()->item(0))->findChildren<QLabel*>("MediacyTextStatic");
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first[0]->text(), "2013-12-10 09:30:05");
    EXPECT_EQ(List()->itemWidget(List()->item(1))->findChildren<QLabel*>("MediacyTextStatic")[0]->text(), "2013");
    ASSERT_NO_FATAL_FAILURE(Choose(1));
    {
        auto save = SaveAs(m_dir.File("big.iso"));
        Click("LoadToLocalBtn");
    }
    ASSERT_EQ(m_queued.size(), 1u);
    EXPECT_EQ(m_queued[0].TOTAL_SIZE, 3221225472LL);
}
