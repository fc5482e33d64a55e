// Gaugewell as an installer uses it: the library loaded by name with dlopen into a program that runs a
// QApplication, its exports found by name and called on the installer's own window. The window's
// pictures are checked pixel by pixel; under Xvfb (TANSY_SCREENSHOT set) the screen's picture of the
// window is kept for a person to look at.
#include "progressctrl/Gaugewell.h"

#include "GaugewellQt.h"

#include "platform/core/NamedEvent.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>

#include <chrono>
#include <dlfcn.h>
#include <thread>

namespace {

using gaugetest::Picture;

// The exports, resolved by name as an installer resolves them.
struct tagGaugewell
{
    decltype(&CreateGaugewellEx) createBar = nullptr;
    decltype(&SetPos) setPos = nullptr;
    decltype(&SetDrawType) setDrawType = nullptr;
    decltype(&SetWinodwsRange) setWindowsRange = nullptr;
    decltype(&CreatePicStaticWnd) createPictureWindow = nullptr;
    decltype(&AddStaticWndPicPath) addPicture = nullptr;
    decltype(&GetIniSectionsAndCallBack) iniSection = nullptr;
    decltype(&OpenAndReleaseMutex) releaseEvent = nullptr;
};

template <class F> void Resolve(void* library, const char* name, F& function)
{
    function = reinterpret_cast<F>(dlsym(library, name));
    ASSERT_NE(function, nullptr) << name << ": " << dlerror();
}

class InstallerHost : public gaugetest::QtTest
{
protected:
    void SetUp() override
    {
        m_library = dlopen(GAUGEWELL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_library, nullptr) << dlerror();
        Resolve(m_library, "CreateGaugewellEx", m_g.createBar);
        Resolve(m_library, "SetPos", m_g.setPos);
        Resolve(m_library, "SetDrawType", m_g.setDrawType);
        Resolve(m_library, "SetWinodwsRange", m_g.setWindowsRange);
        Resolve(m_library, "CreatePicStaticWnd", m_g.createPictureWindow);
        Resolve(m_library, "AddStaticWndPicPath", m_g.addPicture);
        Resolve(m_library, "GetIniSectionsAndCallBack", m_g.iniSection);
        Resolve(m_library, "OpenAndReleaseMutex", m_g.releaseEvent);

        m_window.setWindowTitle(QStringLiteral("Setup"));
        m_window.resize(480, 320);
        m_window.setStyleSheet(QStringLiteral("background: white"));
        m_fill = Picture(m_dir, "fill.png", 600, 24, [](int x, int y) {
            return qRgb(30 + x * 60 / 600, 140 + x * 80 / 600 - y, 60 + x * 160 / 600);
        });
        m_background = Picture(m_dir, "background.png", 600, 24,
                               [](int, int y) { return qRgb(225 - y, 228 - y, 232 - y); });
    }
    // No dlclose: the library's widgets live in the installer's window until the process ends.

    // A picture of the installer's slideshow: a gradient in one colour family with a band across it.
    std::string Slide(const std::string& name, QRgb top, QRgb bottom)
    {
        return Picture(m_dir, name, 460, 190, [=](int x, int y) {
            const int t = y * 255 / 190;
            const bool band = y > 120 && y < 150 && x > 40 && x < 420;
            if (band)
                return qRgb(250, 250, 250);
            return qRgb((qRed(top) * (255 - t) + qRed(bottom) * t) / 255,
                        (qGreen(top) * (255 - t) + qGreen(bottom) * t) / 255,
                        (qBlue(top) * (255 - t) + qBlue(bottom) * t) / 255);
        });
    }
    QWidget* Find(const char* name) { return m_window.findChild<QWidget*>(QString::fromLatin1(name)); }

    // The window as the display shows it when TANSY_SCREENSHOT is set (and kept in that file), else as
    // the window renders itself.
    QImage ShotOfWindow()
    {
        const char* file = std::getenv("TANSY_SCREENSHOT");
        if (!file)
            return m_window.grab().toImage();
        QApplication::processEvents();
        const QImage screen = m_window.screen()->grabWindow(0).toImage();
        QDir().mkpath(QFileInfo(QString::fromLocal8Bit(file)).absolutePath());
        screen.save(QString::fromLocal8Bit(file));
        return screen.copy(m_window.geometry());
    }

    testsupport::TempDir m_dir;
    void* m_library = nullptr;
    tagGaugewell m_g;
    QWidget m_window;
    std::string m_fill, m_background;
};

TEST_F(InstallerHost, ExportsDoNothingBeforeTheirWindowsExist)
{
    EXPECT_EQ(m_g.setPos(50, 0), 0);
    EXPECT_EQ(m_g.setDrawType(0), -1);
    EXPECT_EQ(m_g.addPicture(m_fill.c_str()), 0);
    EXPECT_EQ(m_g.setWindowsRange(nullptr, 10, 10, 2, 2), 0);
    EXPECT_EQ(m_g.createBar(nullptr, 0, 0, 10, 10, m_fill.c_str(), m_background.c_str()), 0);
    EXPECT_EQ(m_g.setDrawType(0), -1) << "a failed create leaves no bar";
    EXPECT_EQ(m_g.createPictureWindow(0, 0, 10, 10, nullptr, 3000, 0), 0);
}

TEST_F(InstallerHost, ShowsThePicturesAndTheBarInItsWindow)
{
    const int pictureId = m_g.createPictureWindow(10, 10, 460, 190, &m_window, 3000, 20);
    ASSERT_GT(pictureId, 0);
    EXPECT_EQ(m_g.addPicture(Slide("slide1.png", qRgb(20, 90, 170), qRgb(90, 170, 230)).c_str()), 1);
    EXPECT_EQ(m_g.addPicture(Slide("slide2.png", qRgb(200, 90, 40), qRgb(240, 190, 90)).c_str()), 1);
    const int barId = m_g.createBar(&m_window, 20, 250, 440, 16, m_fill.c_str(), m_background.c_str());
    ASSERT_GT(barId, 0);
    EXPECT_NE(barId, pictureId);
    auto* caption = new QLabel(QStringLiteral("Installing files..."), &m_window);
    caption->setGeometry(20, 222, 440, 20);
    EXPECT_EQ(m_g.setDrawType(0), 0);
    EXPECT_EQ(m_g.setPos(60, 0), 0);
    m_window.show();
    ASSERT_TRUE(gaugetest::WaitShown(m_window));

    QWidget* bar = Find("CProgressCtrlEx");
    QWidget* pictures = Find("CMyStaticWnd");
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(pictures, nullptr);
    EXPECT_EQ(bar->geometry(), QRect(20, 250, 440, 16));
    EXPECT_FALSE(bar->mask().contains(QPoint(0, 0))) << "the bar's own 5 x 5 corners";
    EXPECT_EQ(pictures->geometry(), QRect(10, 10, 460, 190));

    const QImage shot = ShotOfWindow();
    // The first slide fills the picture window (its top row is the top colour); the bar is filled to
    // 60 % with the fill picture's right-hand part, the rest is its background.
    EXPECT_EQ(shot.pixel(15, 12), qRgb(20, 90, 170));
    const QRgb filled = shot.pixel(20 + 200, 250 + 8);
    const QRgb empty = shot.pixel(20 + 400, 250 + 8);
    EXPECT_NE(filled, empty);
    EXPECT_EQ(empty, qRgb(225 - 8, 228 - 8, 232 - 8));
    EXPECT_EQ(qRed(shot.pixel(20 + 263, 250 + 8)), 30 + (600 - 264 + 263) * 60 / 600) << "the fill front";

    // A second create moves the window, its width and height read as right and bottom edges.
    EXPECT_EQ(m_g.createPictureWindow(10, 10, 300, 200, &m_window, 1000, 0), pictureId);
    EXPECT_EQ(pictures->geometry(), QRect(10, 10, 290, 190));
}

TEST_F(InstallerHost, AnExportCalledFromAnotherThreadRunsOnTheGuiThread)
{
    ASSERT_GT(m_g.createBar(&m_window, 0, 0, 100, 10, m_fill.c_str(), m_background.c_str()), 0);
    m_g.setDrawType(0);
    QWidget* bar = Find("CProgressCtrlEx");
    ASSERT_NE(bar, nullptr);
    std::atomic<bool> done{false};
    std::atomic<int> result{-2};
    std::thread installer([&] {
        result = m_g.setPos(100, 0);
        done = true;
    });
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        QApplication::processEvents();
        return done.load();
    }));
    installer.join();
    EXPECT_EQ(result, 0);
    EXPECT_NE(bar->grab().toImage().pixel(98, 5), qRgb(225 - 5, 228 - 5, 232 - 5)) << "filled to the end";
}

TEST_F(InstallerHost, ExportsActOnTheNewestBarAndForgetOneDestroyedWithItsParent)
{
    ASSERT_GT(m_g.createBar(&m_window, 0, 0, 100, 10, m_fill.c_str(), m_background.c_str()), 0);
    auto* page = new QWidget(&m_window);
    ASSERT_GT(m_g.createBar(page, 0, 0, 100, 10, m_fill.c_str(), m_background.c_str()), 0);
    QProgressBar* first = m_window.findChild<QProgressBar*>(QString(), Qt::FindDirectChildrenOnly);
    QProgressBar* second = page->findChild<QProgressBar*>();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);

    EXPECT_EQ(m_g.setDrawType(0), 0);
    EXPECT_EQ(m_g.setPos(100, 0), 0);
    const QRgb background = qRgb(225 - 5, 228 - 5, 232 - 5);
    EXPECT_NE(second->grab().toImage().pixel(50, 5), background) << "the newest bar is full";
    EXPECT_EQ(first->grab().toImage().pixel(50, 5), background) << "the first one still runs its marker at 0";

    // The installer closes the page: the exports find no bar, and the first one keeps its pictures.
    delete page;
    EXPECT_EQ(m_g.setPos(10, 0), 0);
    EXPECT_EQ(m_g.setDrawType(0), -1);
    EXPECT_EQ(first->grab().toImage().pixel(50, 5), background);
}

TEST_F(InstallerHost, SetWindowsRangeRoundsAnyWidget)
{
    EXPECT_EQ(m_g.setWindowsRange(&m_window, 480, 320, 0, 0), 1);
    EXPECT_EQ(m_window.mask(), QRegion(0, 0, 480, 320));
    EXPECT_EQ(m_g.setWindowsRange(&m_window, 480, 320, 20, 20), 1);
    EXPECT_FALSE(m_window.mask().contains(QPoint(1, 1)));
    EXPECT_TRUE(m_window.mask().contains(QPoint(240, 160)));
}

std::vector<std::tuple<std::string, std::string, std::string>> g_calls;
void Record(const char* section, const char* name, const char* value)
{
    g_calls.emplace_back(section, name, value);
}

TEST_F(InstallerHost, IniSectionCallsBackPerKeyInFileOrder)
{
    const std::string ini = m_dir.File("setup.ini");
    testsupport::WriteFile(ini, "[Other]\nx=0\n[Files]\nzeta=3\nalpha=1\nlong=" + std::string(1500, 'v') +
                                    "\nempty=\n[Other]\ny=9\n");
    g_calls.clear();
    EXPECT_EQ(m_g.iniSection(ini.c_str(), "Files", nullptr, Record), 1);
    const std::vector<std::tuple<std::string, std::string, std::string>> expected = {
        {"Files", "zeta", "3"},
        {"Files", "alpha", "1"},
        {"Files", "long", std::string(1023, 'v')},
        {"Files", "empty", ""}};
    EXPECT_EQ(g_calls, expected);

    g_calls.clear();
    EXPECT_EQ(m_g.iniSection(ini.c_str(), "Missing", nullptr, Record), 1);
    EXPECT_EQ(m_g.iniSection(m_dir.File("none.ini").c_str(), "Files", nullptr, Record), 1);
    EXPECT_EQ(m_g.iniSection(ini.c_str(), "Files", nullptr, nullptr), 1);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(InstallerHost, ReleasingAnEventSetsItAndWaitsASecond)
{
    const std::string name = "GaugewellTest_" + std::to_string(getpid());
    plat::NamedEvent event;
    ASSERT_TRUE(event.Create(name, false));
    const auto start = std::chrono::steady_clock::now();
    m_g.releaseEvent(name.c_str());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_TRUE(event.Wait(0)) << "the event was set";
    event.Close();
    plat::NamedEvent::Unlink(name);

    // No such event: nothing is made.
    m_g.releaseEvent(name.c_str());
    plat::NamedEvent absent;
    EXPECT_FALSE(absent.Open(name));
}

} // namespace
