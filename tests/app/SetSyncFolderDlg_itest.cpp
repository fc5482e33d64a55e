// The sync settings of a local folder and the cloud folder picker against the local cloud and the real
// engine, opened as the folder verb opens them (CTansyApp::ShowSyncSetWindow) and driven by pointer and
// keyboard events: the same-name way (an unbound cloud folder of that name after the question, else a
// new one of exactly the local name), a bound cloud folder of that name, a question answered Cancel; the
// nesting check on both ways; the picker (bound folders disabled, the phone folders' pictures, a folder
// made in it and picked at once, OK with nothing picked); the picked folder bound by its id after a
// rename; a second request while a box is up; failures of the listing and of the folder's creation,
// after which the buttons work again. With TANSY_SCREENSHOT set (app_setsyncfolder_screenshot
// and app_selremotedir_screenshot run them under Xvfb) the window and the picker are kept as the display
// shows them.
#include "support/BoxScript.h"
#include "support/DialogCloud.h"
#include "support/TempDir.h"
#include "support/Waiting.h"
#include "support/WindowShot.h"

#include "app/GlobalConst.h"
#include "app/SelRemoteDirDlg.h"
#include "app/SetSyncFolderDlg.h"
#include "sdk/KestrelSdk.h"
#include "skin/DUIHelper.h"

#include "Public/inc/Database/UIDdatabase.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

using apptest::BoxScript;

namespace {

constexpr char kDoneText[] = "同步文件夹设置完成！";
constexpr char kSetFailedText[] = "同步文件夹设置不成功请重试！";

// A button clicked by the pointer where a person clicks it: a radio button on its round mark (a click
// right of its text does not reach it), any other in its middle.
void PointerClick(QAbstractButton* button)
{
    if (qobject_cast<QRadioButton*>(button))
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(7, button->height() / 2));
    else
        QTest::mouseClick(button, Qt::LeftButton);
}

class SetSyncFolderCloud : public apptest::DialogCloudTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DialogCloudTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(StartEngine());
        // The program's key is there after any sign-in; "SyncDirPath" is written into it.
        ASSERT_TRUE(CTansyApp::SetRegValue(TANSY_REG_KEY, "CurUserNum", Account()));
        // The account's engine databases outlive a test in one process, and the cloud's ids repeat.
        TANSYI_GetUIDB()->ClearSyncDirMap();
        CTansyApp::SetRegValue(TANSY_REG_KEY, "SyncDirPath", "");
        m_work = MakeFolder(servertest::kRootCatalog, "Work");
        m_photos = MakeFolder(servertest::kRootCatalog, "Photos");
        ASSERT_FALSE(m_photos.empty());
    }

    void TearDown() override
    {
        delete m_window.data();
        for (const std::string& path : m_bound)
            theApp.CloseSyncFile(path);
        DialogCloudTest::TearDown();
    }

    void Bind(const std::string& local, const std::string& remoteId)
    {
        std::filesystem::create_directories(local);
        ASSERT_TRUE(theApp.SetLocalPath(local, remoteId, "0", false, nullptr));
        m_bound.push_back(local);
    }

    // Opens the window for the folder as the folder verb does and waits for the root's listing.
    void Open(const std::string& local)
    {
        std::filesystem::create_directories(local);
        theApp.ShowSyncSetWindow(local);
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<CSetSyncFolderDlg*>(window);
                dialog && dialog->LocalPath() == local)
                m_window = dialog;
        ASSERT_TRUE(m_window);
        ASSERT_TRUE(testsupport::WaitUntil([&] {
            QApplication::processEvents();
            return m_window->IsListed();
        }));
    }

    void Click(const char* name)
    {
        auto* button = m_window->findChild<QAbstractButton*>(name);
        ASSERT_TRUE(button && button->isVisible() && button->isEnabled()) << name;
        PointerClick(button);
        QApplication::processEvents();
    }

    // Clicks the button and waits until every step of the script ran and no box is left.
    void ClickAndRun(const char* name, BoxScript& script)
    {
        ASSERT_NO_FATAL_FAILURE(Click(name));
        ASSERT_TRUE(testsupport::WaitUntil([&] {
            QApplication::processEvents();
            return script.Done() && !QApplication::activeModalWidget() && (!m_window || !m_window->IsBusy());
        }));
        QApplication::processEvents();
    }

    bool Ended() const { return !m_window || !m_window->isVisible(); }

    // The cloud id the local folder is bound to in the engine; "" when it is not bound.
    static std::string BoundTo(const std::string& local)
    {
        std::vector<tagSyncDirRow> bindings;
        TANSYI_GetUIDB()->GetSyncDirMaps(bindings);
        for (const tagSyncDirRow& row : bindings)
            if (row.LOCAL_PATH == local)
                return row.REMOTE_ID;
        return {};
    }

    // The cloud root's folders of that exact name.
    std::vector<tagCatalogInfo> CloudFolders(const std::string& name)
    {
        tagGetDiskRet ret;
        SyncLs(PageParam(servertest::kRootCatalog), ret);
        std::vector<tagCatalogInfo> found;
        for (const tagCatalogInfo& folder : ret.catalogList)
            if (folder.catalogName == name)
                found.push_back(folder);
        return found;
    }

    testsupport::TempDir m_dir;
    std::string m_work;
    std::string m_photos;
    std::vector<std::string> m_bound;
    QPointer<CSetSyncFolderDlg> m_window;
};

// The picker's list item of that folder name; null when there is none.
QWidget* PickerItem(QDialog& picker, const QString& name)
{
    auto* list = picker.findChild<QListWidget*>("SyncFolderListView");
    for (int i = 0; i < list->count(); ++i) {
        QWidget* form = list->itemWidget(list->item(i));
        if (form && form->findChild<QLabel*>("FolderNameStatic")->text() == name)
            return form;
    }
    return nullptr;
}

bool WaitPickerListed(QDialog& picker)
{
    return testsupport::WaitUntil([&] {
        QApplication::processEvents();
        return static_cast<CSelRemoteDirDlg&>(picker).IsListed() &&
               picker.findChild<QAbstractButton*>("CreateFolderBtn")->isEnabled();
    });
}

// Clicks the radio button of the folder in the picker, then the picker's OK.
BoxScript::Step PickAndOk(const QString& name)
{
    return [name](QDialog& picker) {
        ASSERT_TRUE(WaitPickerListed(picker));
        QWidget* item = PickerItem(picker, name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        PointerClick(item->findChild<QRadioButton*>("SyncFolderRadio"));
        QApplication::processEvents();
        QTest::mouseClick(picker.findChild<QAbstractButton*>("OKBtn"), Qt::LeftButton);
    };
}

} // namespace

TEST_F(SetSyncFolderCloud, TheSameNameWayBindsAnUnboundFolderOfThatNameOrMakesOneOfExactlyThatName)
{
    struct
    {
        const char* local;
        bool asked;
        std::string boundTo; // empty: a new cloud folder of the local name
    } const cases[] = {
        {"Work", true, m_work}, {"a.b", false, {}}, {"photos", false, {}}, // "Photos" is another name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.local);
        const std::string local = m_dir.File(std::string("L/") + c.local);
        ASSERT_NO_FATAL_FAILURE(Open(local));
        EXPECT_EQ(apptest::Text(*m_window, "FilePathStatic"), "路径：" + local);
        EXPECT_TRUE(m_window->findChild<QRadioButton*>("CheckedRadio")->isChecked());
        EXPECT_FALSE(m_window->findChild<QAbstractButton*>("BrowserBtn")->isEnabled());
        BoxScript script;
        if (c.asked)
            script.Ok();
        script.Ok();
        ASSERT_NO_FATAL_FAILURE(ClickAndRun("OKBtn", script));
        m_bound.push_back(local);
        std::vector<std::string> texts{kDoneText};
        if (c.asked)
            texts.insert(texts.begin(), std::string("\"") + c.local + "\"文件夹已经存在，是否关联同步？");
        EXPECT_EQ(script.m_texts, texts);
        const std::vector<tagCatalogInfo> cloud = CloudFolders(c.local);
        ASSERT_EQ(cloud.size(), 1u) << "one cloud folder of the name";
        EXPECT_EQ(cloud[0].catalogType, "7");
        EXPECT_EQ(BoundTo(local), cloud[0].catalogID);
        if (!c.boundTo.empty())
            EXPECT_EQ(cloud[0].catalogID, c.boundTo);
        EXPECT_TRUE(Ended());
    }
    EXPECT_EQ(CloudFolders("Photos").at(0).catalogID, m_photos);
    EXPECT_NE(CloudFolders("Photos").at(0).catalogType, "7") << "left alone";
}

TEST_F(SetSyncFolderCloud, ABoundFolderOfThatNameOrACancelledQuestionBindsNothingAndTheButtonsStillWork)
{
    ASSERT_NO_FATAL_FAILURE(Bind(m_dir.File("Elsewhere"), m_work));
    const std::string work = m_dir.File("L/Work");
    ASSERT_NO_FATAL_FAILURE(Open(work));
    {
        BoxScript script;
        script.Ok();
        ASSERT_NO_FATAL_FAILURE(ClickAndRun("OKBtn", script));
        EXPECT_EQ(script.m_texts, std::vector<std::string>{"设置同步失败：云端的文件夹已经\n是同步文件夹！"});
    }
    EXPECT_EQ(BoundTo(work), "");
    EXPECT_EQ(CloudFolders("Work").size(), 1u) << "no second folder of the name";
    ASSERT_FALSE(Ended());
    ASSERT_NO_FATAL_FAILURE(Click("CancelBtn"));
    EXPECT_TRUE(Ended());

    const std::string photos = m_dir.File("L/Photos");
    ASSERT_NO_FATAL_FAILURE(Open(photos));
    {
        BoxScript script;
        script.Cancel();
        ASSERT_NO_FATAL_FAILURE(ClickAndRun("OKBtn", script));
        EXPECT_EQ(script.m_texts, std::vector<std::string>{"\"Photos\"文件夹已经存在，是否关联同步？"});
    }
    EXPECT_EQ(BoundTo(photos), "");
    EXPECT_NE(CloudFolders("Photos").at(0).catalogType, "7");
    ASSERT_FALSE(Ended());
    // The other way with nothing picked: OK ends the window and binds nothing.
    ASSERT_NO_FATAL_FAILURE(Click("unCheckedRadio"));
    EXPECT_TRUE(m_window->findChild<QAbstractButton*>("BrowserBtn")->isEnabled());
    ASSERT_NO_FATAL_FAILURE(Click("CheckedRadio"));
    EXPECT_FALSE(m_window->findChild<QAbstractButton*>("BrowserBtn")->isEnabled());
    ASSERT_NO_FATAL_FAILURE(Click("unCheckedRadio"));
    {
        BoxScript script;
        ASSERT_NO_FATAL_FAILURE(ClickAndRun("OKBtn", script));
        EXPECT_TRUE(script.m_texts.empty());
    }
    EXPECT_TRUE(Ended());
    EXPECT_EQ(BoundTo(photos), "");
}

TEST_F(SetSyncFolderCloud, AFolderInsideOrAroundASyncFolderIsRefusedBothWays)
{
    const std::string sync = m_dir.File("P/Sync");
    ASSERT_NO_FATAL_FAILURE(Bind(sync, m_work));
    const size_t rootFolders = Names(servertest::kRootCatalog).size();
    for (const std::string& local : {sync + "/Photos", m_dir.File("P")}) {
        SCOPED_TRACE(local);
        ASSERT_NO_FATAL_FAILURE(Open(local));
        {
            BoxScript script;
            script.Ok();
            ASSERT_NO_FATAL_FAILURE(ClickAndRun("OKBtn", script));
            EXPECT_EQ(script.m_texts, std::vector<std::string>{kSetFailedText}) << "the same-name way";
        }
        EXPECT_EQ(Names(servertest::kRootCatalog).size(), rootFolders) << "nothing made in the cloud";
        ASSERT_NO_FATAL_FAILURE(Click("unCheckedRadio"));
        {
            BoxScript script;
            script.Add(PickAndOk(QStringLiteral("Photos")));
            ASSERT_NO_FATAL_FAILURE(ClickAndRun("BrowserBtn", script));
        }
        EXPECT_EQ(m_window->findChild<QLineEdit*>("DirEdit")->text(), "Photos");
        {
            BoxScript script;
            script.Ok();
            ASSERT_NO_FATAL_FAILURE(ClickAndRun("OKBtn", script));
            EXPECT_EQ(script.m_texts, std::vector<std::string>{kSetFailedText}) << "the picked folder's way";
        }
        EXPECT_EQ(BoundTo(local), "");
        EXPECT_NE(CloudFolders("Photos").at(0).catalogType, "7");
        ASSERT_FALSE(Ended());
        ASSERT_NO_FATAL_FAILURE(Click("CloseBtn"));
        EXPECT_TRUE(Ended());
    }
}

TEST_F(SetSyncFolderCloud, ThePickerDisablesBoundFoldersShowsThePhoneFoldersAndPicksANewFolderAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(Bind(m_dir.File("W"), m_work));
    for (const char* name : {"手机图片", "手机文档", "手机视频", "手机视频2"})
        ASSERT_FALSE(MakeFolder(servertest::kRootCatalog, name).empty());
    const std::string local = m_dir.File("Mine");
    ASSERT_NO_FATAL_FAILURE(Open(local));
    ASSERT_NO_FATAL_FAILURE(Click("unCheckedRadio"));

    const auto image = [](QWidget* item) {
        return item->findChild<QLabel*>("FolderImgStatic")->pixmap().toImage();
    };
    const auto skinImage = [](const char* name) {
        return DUIGetSkinImage(theApp.m_pDUIRes, QString::fromUtf8(name))->toImage();
    };
    QPointer<QDialog> picker;
    BoxScript script;
    script.Add([&](QDialog& shown) {
        picker = &shown;
        ASSERT_TRUE(WaitPickerListed(shown));
        EXPECT_EQ(shown.windowTitle(), "选择同步目录");
        EXPECT_FALSE(apptest::Shown(shown, "LoadingStatic"));
        EXPECT_FALSE(apptest::Shown(shown, "MinBtn"));
        EXPECT_FALSE(PickerItem(shown, "Work")->findChild<QRadioButton*>("SyncFolderRadio")->isEnabled())
            << "bound";
        EXPECT_TRUE(PickerItem(shown, "Photos")->findChild<QRadioButton*>("SyncFolderRadio")->isEnabled());
        EXPECT_EQ(image(PickerItem(shown, "手机图片")), skinImage("SelMobPitDir"));
        EXPECT_EQ(image(PickerItem(shown, "手机文档")), skinImage("SelMobComDir"));
        EXPECT_EQ(image(PickerItem(shown, "手机视频")), skinImage("SelMobRidDir"));
        EXPECT_EQ(image(PickerItem(shown, "手机视频2")), image(PickerItem(shown, "Photos")))
            << "the template's";
        EXPECT_NE(image(PickerItem(shown, "手机图片")), image(PickerItem(shown, "Photos")));
        // A click on a disabled radio button picks nothing.
        PointerClick(PickerItem(shown, "Work")->findChild<QRadioButton*>("SyncFolderRadio"));
        // Clicked once this step has returned: the script answers the window the click opens.
        QTimer::singleShot(0, &shown, [&shown] {
            QTest::mouseClick(shown.findChild<QAbstractButton*>("CreateFolderBtn"), Qt::LeftButton);
        });
    });
    script.Add([](QDialog& newFolder) {
        auto* edit = newFolder.findChild<QLineEdit*>("NewSynFolderEdit");
        QTest::keyClicks(edit, QStringLiteral("Fresh"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    script.Add([&](QDialog& shown) {
        ASSERT_EQ(&shown, picker.data()) << "the picker again";
        auto* list = shown.findChild<QListWidget*>("SyncFolderListView");
        QWidget* last = list->itemWidget(list->item(list->count() - 1));
        EXPECT_EQ(last->findChild<QLabel*>("FolderNameStatic")->text(), "Fresh");
        EXPECT_TRUE(last->findChild<QRadioButton*>("SyncFolderRadio")->isEnabled());
        EXPECT_EQ(image(last), image(PickerItem(shown, "Photos")));
        // Photos first, then the new folder: only the last one stays picked.
        PointerClick(PickerItem(shown, "Photos")->findChild<QRadioButton*>("SyncFolderRadio"));
        QApplication::processEvents();
        PointerClick(last->findChild<QRadioButton*>("SyncFolderRadio"));
        QApplication::processEvents();
        EXPECT_FALSE(PickerItem(shown, "Photos")->findChild<QRadioButton*>("SyncFolderRadio")->isChecked());
        QTest::mouseClick(shown.findChild<QAbstractButton*>("OKBtn"), Qt::LeftButton);
    });
    ASSERT_NO_FATAL_FAILURE(ClickAndRun("BrowserBtn", script));
    EXPECT_EQ(script.m_texts, std::vector<std::string>{});
    EXPECT_EQ(m_window->findChild<QLineEdit*>("DirEdit")->text(), "Fresh");
    script.Stop();

    BoxScript done;
    done.Ok();
    ASSERT_NO_FATAL_FAILURE(ClickAndRun("OKBtn", done));
    m_bound.push_back(local);
    EXPECT_EQ(done.m_texts, std::vector<std::string>{kDoneText});
    const std::vector<tagCatalogInfo> fresh = CloudFolders("Fresh");
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0].catalogType, "7");
    EXPECT_EQ(BoundTo(local), fresh[0].catalogID);
    EXPECT_TRUE(Ended());
}

TEST_F(SetSyncFolderCloud, ThePickedFolderIsBoundByItsIdEvenWhenItWasRenamedMeanwhile)
{
    const std::string local = m_dir.File("Mine");
    ASSERT_NO_FATAL_FAILURE(Open(local));
    ASSERT_NO_FATAL_FAILURE(Click("unCheckedRadio"));
    {
        BoxScript script;
        script.Add(PickAndOk(QStringLiteral("Photos")));
        ASSERT_NO_FATAL_FAILURE(ClickAndRun("BrowserBtn", script));
    }
    // Another device renames the folder, and a new one takes its old name, before OK.
    tagUpdateCatalogInfoParam rename;
    rename.MSISDN = Account();
    rename.catalogID = m_photos;
    rename.catalogName = "Pictures";
    tagUpdateCatalogInfoRet renamed;
    ASSERT_EQ(SyncUpdateCatalogInfo(rename, renamed), 0);
    const std::string newcomer = MakeFolder(servertest::kRootCatalog, "Photos");
    BoxScript script;
    script.Ok();
    ASSERT_NO_FATAL_FAILURE(ClickAndRun("OKBtn", script));
    m_bound.push_back(local);
    EXPECT_EQ(script.m_texts, std::vector<std::string>{kDoneText});
    EXPECT_EQ(BoundTo(local), m_photos) << "the folder the user picked, not the newcomer " << newcomer;
    EXPECT_EQ(CloudFolders("Pictures").at(0).catalogType, "7");
}

TEST_F(SetSyncFolderCloud, ARequestWhileABoxIsUpKeepsTheWindowAndALaterOneReplacesIt)
{
    const std::string work = m_dir.File("L/Work");
    const std::string other = m_dir.File("L/Other");
    std::filesystem::create_directories(other);
    ASSERT_NO_FATAL_FAILURE(Open(work));
    QPointer<CSetSyncFolderDlg> first = m_window;
    int windows = -1;
    BoxScript script;
    script.Add([&](QDialog& box) {
        // The folder verb again while the question is up: the window and its box stay as they are.
        theApp.ShowSyncSetWindow(other);
        windows = 0;
        for (QWidget* window : QApplication::topLevelWidgets())
            windows += qobject_cast<CSetSyncFolderDlg*>(window) && window->isVisible() ? 1 : 0;
        QTest::mouseClick(box.findChild<QAbstractButton*>("CancelBtn"), Qt::LeftButton);
    });
    ASSERT_NO_FATAL_FAILURE(ClickAndRun("OKBtn", script));
    EXPECT_EQ(windows, 1);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(BoundTo(work), "");

    // Now it is replaced.
    m_window = nullptr;
    ASSERT_NO_FATAL_FAILURE(Open(other));
    EXPECT_FALSE(first) << "the earlier window went";
    EXPECT_EQ(m_window->LocalPath(), other);
}

TEST_F(SetSyncFolderCloud, ThePickersOkWithNothingPickedGivesAnEmptyName)
{
    std::wstring name = L"stale";
    CSelRemoteDirDlg picker(nullptr);
    picker.SetFolderName(&name);
    BoxScript script;
    script.Add([](QDialog& shown) {
        ASSERT_TRUE(WaitPickerListed(shown));
        QTest::keyClick(&shown, Qt::Key_Return);
    });
    EXPECT_EQ(picker.DoModal(), QDialog::Accepted);
    EXPECT_EQ(name, L"");
    EXPECT_EQ(picker.PickedCatalogId(), "");
    EXPECT_TRUE(script.Done());
}

TEST_F(SetSyncFolderCloud, FailuresShowTheirBoxesAndTheButtonsWorkAgain)
{
    // The listing fails: its box, then OK lists again itself.
    ASSERT_TRUE(m_cloud.Fault({.path = "/devapp/ICatalog",
                               .root = "getDisk",
                               .action = "result",
                               .resultCode = 200000500,
                               .count = 1}));
    const std::string local = m_dir.File("L/New");
    {
        BoxScript script;
        script.Ok();
        ASSERT_NO_FATAL_FAILURE(Open(local));
        ASSERT_TRUE(testsupport::WaitUntil([&] {
            QApplication::processEvents();
            return script.Done() && !QApplication::activeModalWidget();
        }));
        EXPECT_EQ(script.m_texts, std::vector<std::string>{"读取云端文件信息失败！"});
    }
    // The cloud folder cannot be made: the box, nothing bound.
    ASSERT_TRUE(m_cloud.Fault({.path = "/devapp/ICatalog",
                               .root = "creatCatalog",
                               .action = "result",
                               .resultCode = 200000500,
                               .count = 1}));
    {
        BoxScript script;
        script.Ok();
        ASSERT_NO_FATAL_FAILURE(ClickAndRun("OKBtn", script));
        EXPECT_EQ(script.m_texts, std::vector<std::string>{kSetFailedText});
    }
    EXPECT_EQ(BoundTo(local), "");
    EXPECT_TRUE(CloudFolders("New").empty());
    ASSERT_FALSE(Ended());
    // The same buttons, by the keyboard this time, now bind.
    {
        BoxScript script;
        script.Ok();
        QTest::keyClick(m_window, Qt::Key_Return);
        ASSERT_TRUE(testsupport::WaitUntil([&] {
            QApplication::processEvents();
            return script.Done() && !QApplication::activeModalWidget();
        }));
        m_bound.push_back(local);
        EXPECT_EQ(script.m_texts, std::vector<std::string>{kDoneText});
    }
    ASSERT_EQ(CloudFolders("New").size(), 1u);
    EXPECT_EQ(BoundTo(local), CloudFolders("New")[0].catalogID);
    EXPECT_TRUE(Ended());
}

TEST_F(SetSyncFolderCloud, ShowsThePathTheTwoWaysAndTheButtons)
{
    ASSERT_NO_FATAL_FAILURE(Open(m_dir.File("本地/照片")));
    ASSERT_NO_FATAL_FAILURE(Click("unCheckedRadio"));
    ASSERT_TRUE(apptest::WaitShown(*m_window));
    EXPECT_EQ(m_window->windowTitle(), "创建同步文件夹");
    EXPECT_GT(apptest::Colours(apptest::ShotOf(*m_window)), 4u) << "the window is blank";
    using apptest::PlacedIn;
    const QRect window(QPoint(0, 0), m_window->size());
    for (const char* name : {"CaptionStatic", "MinBtn", "CloseBtn", "FilePathStatic", "CheckedRadio",
                             "unCheckedRadio", "DirEdit", "BrowserBtn", "OKBtn", "CancelBtn"})
        EXPECT_TRUE(window.contains(PlacedIn(*m_window, name))) << name;
    EXPECT_LT(PlacedIn(*m_window, "CheckedRadio").bottom(), PlacedIn(*m_window, "unCheckedRadio").top());
    EXPECT_LT(PlacedIn(*m_window, "unCheckedRadio").bottom(), PlacedIn(*m_window, "DirEdit").top());
    EXPECT_LT(PlacedIn(*m_window, "DirEdit").right(), PlacedIn(*m_window, "BrowserBtn").left());
    EXPECT_LT(PlacedIn(*m_window, "OKBtn").right(), PlacedIn(*m_window, "CancelBtn").left());
    ASSERT_NO_FATAL_FAILURE(Click("MinBtn"));
    EXPECT_TRUE(m_window->isMinimized());
}

TEST_F(SetSyncFolderCloud, ThePickerShowsTheFoldersWithTheirRadioButtons)
{
    ASSERT_NO_FATAL_FAILURE(Bind(m_dir.File("W"), m_work));
    for (const char* name : {"手机图片", "手机文档", "手机视频"})
        ASSERT_FALSE(MakeFolder(servertest::kRootCatalog, name).empty());
    CSelRemoteDirDlg picker(nullptr);
    bool looked = false;
    BoxScript script;
    script.Add([&](QDialog& shown) {
        ASSERT_TRUE(WaitPickerListed(shown));
        ASSERT_TRUE(apptest::WaitShown(shown));
        looked = true;
        PointerClick(PickerItem(shown, "Photos")->findChild<QRadioButton*>("SyncFolderRadio"));
        QApplication::processEvents();
        EXPECT_GT(apptest::Colours(apptest::ShotOf(shown)), 4u) << "the picker is blank";
        using apptest::PlacedIn;
        const QRect window(QPoint(0, 0), shown.size());
        for (const char* name :
             {"CaptionStatic", "CloseBtn", "SyncFolderListView", "CreateFolderBtn", "OKBtn", "CancelBtn"})
            EXPECT_TRUE(window.contains(PlacedIn(shown, name))) << name;
        EXPECT_LT(PlacedIn(shown, "SyncFolderListView").bottom(), PlacedIn(shown, "OKBtn").top());
        QTest::mouseClick(shown.findChild<QAbstractButton*>("CancelBtn"), Qt::LeftButton);
    });
    EXPECT_EQ(picker.DoModal(), QDialog::Rejected);
    EXPECT_TRUE(looked);
}
