// The plug-in download window (OutlookDownloadDlg.h).
#include "app/OutlookDownloadDlg.h"

#include "app/Tansy.h"
#include "app/ZipArchive.h"

#include "Logger/XLog.h"
#include "inc/http/TaskInfo.h"
#include "platform/core/Folders.h"
#include "platform/ini/Profile.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"
#include "skin/DUIHelper.h"
#include "skin/GuiCalls.h"
#include "skin/UIMessageBox.h"
#include "skin/UIMsgEvent.h"

#include <QCloseEvent>

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using misc::LOG_ERROR;
using misc::LOG_INFO;
using plat::Folders;

namespace {

constexpr char kSection[] = "Tansy";
constexpr char kUrlKey[] = "OutLookDownLoadUrl";
constexpr char kSha256Key[] = "OutLookDownLoadSha256";
constexpr char kVersion[] = "N/A";
constexpr char kFailedCaption[] = "Brindle提示";
constexpr char kFailedText[] = "通讯录outlook插件下载失败，是否手动下载安装？";
// How often the worker reports progress while the transfer runs, and how long a stopped transfer may
// take to end before its record is left to it.
constexpr int kProgressStepMs = 250;
constexpr int kStopWaitMs = 5000;
constexpr double kKB = 1024.0;
constexpr double kMB = kKB * 1024;
constexpr double kGB = kMB * 1024;

// The window the worker reports to; set and cleared on the GUI thread only, where the reports run.
COutlookDownloadDlg* g_current = nullptr;
std::wstring g_downloadPath;

// Read from the ini file on each call, by the worker for the transfer and again by
// OnDownloadFailed for the browser. An absent key gives an empty string, which IsHttps refuses.
std::string DownloadAddress()
{
    return plat::GetProfileString(kSection, kUrlKey, "", CTansyApp::ConfigIniPath(), 1024);
}

bool IsHttps(const std::string& url)
{
    return url.size() > 8 && url.compare(0, 8, "https://") == 0;
}

// The file's SHA-256 in lower-case hex; "" when it cannot be read.
std::string Sha256OfFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        return {};
    char buffer[64 * 1024];
    // The last block is usually short: read then reports failure but gcount still holds what
    // arrived, hence the second condition. A file of 100000 bytes gives 65536, then 34464, and the
    // third read has a count of 0 and ends the loop.
    while (in.read(buffer, sizeof(buffer)) || in.gcount() > 0)
        EVP_DigestUpdate(ctx.get(), buffer, static_cast<size_t>(in.gcount()));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &length);
    std::string hex;
    char two[3];
    for (unsigned i = 0; i < length; ++i) {
        // Two digits and the terminating zero fill the three bytes. A digest byte of 10 becomes
        // "0a", so 32 bytes give 64 characters.
        std::snprintf(two, sizeof(two), "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

// Brings the configured hash to the lower-case form Sha256OfFile produces, so that upper-case hex
// in the ini file still matches. The unsigned char parameter matters, because tolower is undefined
// for negative values.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// "%.2f" of value in the largest unit it exceeds one of (KB at least), then the unit.
std::string SizeText(double bytes)
{
    char text[100];
    if (bytes / kGB > 1)
        std::snprintf(text, sizeof(text), "%.2fGB", bytes / kGB);
    else if (bytes / kMB > 1)
        std::snprintf(text, sizeof(text), "%.2fMB", bytes / kMB);
    else
        std::snprintf(text, sizeof(text), "%.2fKB", bytes / kKB);
    return text;
}

} // namespace

// State held jointly by the window, the worker and the queued calls, so that a call still in the
// queue when the window goes finds a live record with a null window instead of a dangling pointer.
struct COutlookDownloadDlg::Shared
{
    // Written by the GUI thread in StopWorker and polled by the worker between progress reports;
    // it is not reset, so a window runs at most one download.
    std::atomic<bool> cancel{false};
    COutlookDownloadDlg* window = nullptr; // GUI thread only

    // Runs the call on the GUI thread with the window, while there is one.
    static void Post(const std::shared_ptr<Shared>& shared, std::function<void(COutlookDownloadDlg&)> call)
    {
        // The test is made when the call runs, not when it is queued. A report queued before a
        // cancel is therefore dropped, and the window pointer is read only on the GUI thread.
        CGuiCalls::Post([shared, call = std::move(call)] {
            if (shared->window && !shared->cancel)
                call(*shared->window);
        });
    }
};

// The single-shot timer spaces the speed samples: OnDownloadProgress sets m_bSampling and starts
// it, and the timeout clears the flag so that the next report takes a new sample.
COutlookDownloadDlg::COutlookDownloadDlg(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint), m_shared(std::make_shared<Shared>())
{
    setObjectName(QStringLiteral("COutlookDownloadDlg"));
    m_speedTimer.setSingleShot(true);
    m_speedTimer.setInterval(kSpeedTimerMs);
    connect(&m_speedTimer, &QTimer::timeout, this, [this] { m_bSampling = false; });
    g_current = this;
}

COutlookDownloadDlg::~COutlookDownloadDlg()
{
    // The thread has to be joined before its member is destroyed, since destroying a joinable
    // std::thread ends the program. Clearing the window afterwards turns calls still queued into
    // no-ops.
    StopWorker();
    m_shared->window = nullptr;
    // A newer window may have taken the place already; its pointer must survive the end of an
    // older one.
    if (g_current == this)
        g_current = nullptr;
}

void COutlookDownloadDlg::SetDownLoadPaht(const std::wstring& path)
{
    // An empty path keeps the previous value, and without an open window nothing is stored.
    if (!path.empty() && g_current)
        g_downloadPath = path;
}

// The skin and the form are checked before anything starts, so a false return leaves no worker
// behind. The controls are looked up by name and kept as plain pointers for the later updates.
bool COutlookDownloadDlg::Create(bool startDownload)
{
    XLOG_FUNC_TRACE("COutlookDownloadDlg::Create");
    if (!theApp.m_pDUIRes) {
        TANSY_LOG(LOG_ERROR, "COutlookDownloadDlg::theApp.m_pDUIRes is NULL!");
        return false;
    }
    IUIFormObj* form = DUICreateForm(theApp.m_pDUIRes, QStringLiteral("UpgradeDUI"), this);
    if (!form) {
        TANSY_LOG(LOG_ERROR, "COutlookDownloadDlg::m_pDUIOutlookDown is NULL!");
        return false;
    }
    m_pLoadingStatic = DUIFindControl(form, QStringLiteral("LoadingStatic"));
    m_pLoadingAnimate = DUIFindControl(form, QStringLiteral("LoadingAnimate"));
    m_pForm = DUIFindControl(form, QStringLiteral("UPgradeForm"));
    m_pCloseBtn = DUIFindControl(form, QStringLiteral("CloseBtn"));
    m_pCancelBtn = DUIFindControl(form, QStringLiteral("CancelDownload"));
    m_pFileName = DUIFindControl(form, QStringLiteral("FileNameStatic"));
    m_pVersion = DUIFindControl(form, QStringLiteral("VersionStatic"));
    m_pSpeed = DUIFindControl(form, QStringLiteral("SpeedStatic"));
    m_pAlreadyLoad = DUIFindControl(form, QStringLiteral("AlreadyloadStatic"));
    m_pProgress = DUIFindControl(form, QStringLiteral("DownloadProgress"));
    if (m_pFileName && m_pVersion && m_pSpeed && m_pAlreadyLoad)
        for (IDUIStatic* line : {m_pFileName, m_pVersion, m_pSpeed, m_pAlreadyLoad})
            DUISetText(line, QString());
    // The loading state until the first progress.
    DUISetVisible(m_pForm, false);
    XLOGGER::XLogStartup(u"OutLookDownLoadXlogger2");
    // Set before the worker starts, so that its first report already finds the window.
    m_shared->window = this;
    if (startDownload)
        m_worker = std::thread(&COutlookDownloadDlg::DownLoadWorkItem, m_shared);
    XLOGGER::XLogShutdown();
    return true;
}

std::string COutlookDownloadDlg::PackageFolder()
{
    return Folders::Join(Folders::DataDir(), "Tansy/OutlookAddin");
}

std::string COutlookDownloadDlg::FileNameOf(const std::string& url)
{
    const std::string path = url.substr(0, url.find_first_of("?#"));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? kPackageName : path.substr(slash + 1);
}

// The worker's whole run: check the address, transfer, compare the hash, unpack, look for the
// installer. It is static and gets only the shared record, so it reaches the window through Post
// alone. Each failure is logged and queued as OnDownloadFailed, and ends the run at that step.
void COutlookDownloadDlg::DownLoadWorkItem(std::shared_ptr<Shared> shared)
{
    XLOG_FUNC_TRACE("COutlookDownloadDlg::DownLoadWorkItem");
    const auto failed = [&shared](const char* why) {
        TANSY_LOG(LOG_ERROR, "COutlookDownloadDlg: %s", why);
        Shared::Post(shared, [](COutlookDownloadDlg& window) { window.OnDownloadFailed(); });
    };
    const std::string url = DownloadAddress();
    // Fails at once, not after the user has waited: no address, or one not over https.
    if (!IsHttps(url))
        return failed(url.empty() ? "no download address" : "the download address is not https");
    const std::string folder = PackageFolder();
    if (!Folders::MakeDirs(folder, 0700))
        return failed("the plug-in folder cannot be made");
    // A fixed name inside the plug-in folder: nothing of the address reaches the file system.
    const std::string package = Folders::Join(folder, kPackageName);
    // Removes the package of an earlier run, so that the hash below is not taken over old content.
    unlink(package.c_str());
    const std::string name = FileNameOf(url);

    TANSY_LOG(LOG_INFO, "下载的OutLook插件地址： %s", url.c_str());
    // Held by shared_ptr so that the record can outlive this function when a stopped transfer does
    // not end in time.
    auto transfer = std::make_shared<tagTaskInfo>(package, 0, 0, 0);
    transfer->strUrl = url;
    if (downloadFile(transfer.get()) != 0)
        return failed("the download did not start");
    const auto report = [&] {
        tagOutlookDownloadProgress progress{name, kVersion, 0, 0};
        {
            // Both figures are copied under one lock so that they belong to the same moment; the
            // lock is released before the report is queued.
            std::lock_guard lock(transfer->csProgress);
            progress.total = static_cast<int64_t>(transfer->ullTotalSize);
            progress.done = static_cast<int64_t>(transfer->ullDoneSize);
        }
        Shared::Post(shared, [progress](COutlookDownloadDlg& window) { window.OnDownloadProgress(progress); });
    };
    bool ended = false;
    // The wait is both the pause between reports and the test for the end of the transfer. It
    // returns early when the transfer ends, while a cancel is noticed after at most one step of
    // 250 ms.
    while (!shared->cancel && !ended) {
        report();
        ended = transfer->heventDelete->Wait(kProgressStepMs);
    }
    if (!ended) {
        // Cancelled: the transfer stops at its next check; its record is freed only once it has ended.
        {
            // The pause bit is added under the status lock, leaving the other status bits as they
            // are.
            std::lock_guard lock(transfer->csStatus);
            transfer->uStatus |= STATUS_PAUSE;
        }
        if (!transfer->heventDelete->Wait(kStopWaitMs)) {
            TANSY_LOG(LOG_ERROR, "COutlookDownloadDlg: the stopped transfer did not end; its record stays");
            new std::shared_ptr<tagTaskInfo>(transfer); // still the transport's
        }
        return;
    }
    // The loop's last report was made before the final wait, so the closing figures need one more.
    report();
    // Closed before the package is read by path for its hash and unpacked.
    transfer->CloseFile();
    if ((transfer->GetTaskState() & STATUS_SUCC) == 0)
        return failed(("the download ended with " + transfer->GetResponse()).c_str());
    // A missing hash counts as a failure, not as permission to go on. The comparison comes before
    // UnzipFile, so a package that does not match is deleted without any entry being extracted.
    const std::string expected = Lower(plat::GetProfileString(kSection, kSha256Key, "", CTansyApp::ConfigIniPath(), 128));
    if (expected.empty() || Sha256OfFile(package) != expected) {
        unlink(package.c_str());
        return failed(expected.empty() ? "no SHA-256 for the package is configured" : "the package's SHA-256 differs");
    }
    const std::string installer = Folders::Join(folder, kInstallerName);
    // An installer left by an earlier run would satisfy the stat below even if this package held
    // none.
    unlink(installer.c_str());
    struct stat info
    {
    };
    if (!UnzipFile(package, folder + "/") || stat(installer.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return failed("the package holds no installer");
    // The installer is a program of another system: it is kept, never run.
    TANSY_LOG(LOG_INFO, "COutlookDownloadDlg: %s unpacked to %s; it is not run on this system", name.c_str(),
              folder.c_str());
    Shared::Post(shared, [](COutlookDownloadDlg& window) { window.OnDownloadSuccess(); });
}

// Keeps the total that SetPercent later works with, so it has to run first. A total of 500 bytes
// shows "0.0KB/0.49KB", and 5242880 bytes show "0.0MB/5.00MB". During a download SetPercent
// replaces this size text at once.
void COutlookDownloadDlg::SetFileInfo(const std::string& name, const std::string& version, int64_t total)
{
    m_strFileName = name;
    m_strVersion = version;
    m_total = total;
    DUISetText(m_pFileName, QString::fromStdString(name));
    DUISetText(m_pVersion, QString::fromStdString(version));
    char text[100];
    if (total < 1036)
        std::snprintf(text, sizeof(text), "0.0KB/%.2fKB", static_cast<double>(total) / kKB);
    else
        std::snprintf(text, sizeof(text), "0.0MB/%.2fMB", static_cast<double>(total) / kMB);
    DUISetText(m_pAlreadyLoad, QString::fromUtf8(text));
}

// A unit is used only when the value exceeds it by more than one percent, which keeps speeds near
// a boundary in the smaller unit: 1034 bytes a second show as "1034.00B/S", 1035 as "1.01KB/S".
void COutlookDownloadDlg::SetSpeed(double bytesPerSecond)
{
    char text[50];
    if (bytesPerSecond / kGB > 1.01)
        std::snprintf(text, sizeof(text), "%.2fGB/S", bytesPerSecond / kGB);
    else if (bytesPerSecond / kMB > 1.01)
        std::snprintf(text, sizeof(text), "%.2fMB/S", bytesPerSecond / kMB);
    else if (bytesPerSecond / kKB > 1.01)
        std::snprintf(text, sizeof(text), "%.2fKB/S", bytesPerSecond / kKB);
    else
        std::snprintf(text, sizeof(text), "%.2fB/S", bytesPerSecond);
    DUISetText(m_pSpeed, QString::fromUtf8(text));
}

// With a total of 3 MB and a fraction of 0.5 the text is "1.50MB/3.00MB" and the bar stands at 50.
// The bar does not go below 4, so a fraction of 0.01 still shows a visible piece.
void COutlookDownloadDlg::SetPercent(double fraction)
{
    const double total = static_cast<double>(m_total);
    const std::string text = SizeText(total * fraction) + "/" + SizeText(total);
    DUISetText(m_pAlreadyLoad, QString::fromStdString(text));
    DUISetValue(m_pProgress, std::max(static_cast<int>(fraction * 100), 4));
}

void COutlookDownloadDlg::OnDownloadProgress(const tagOutlookDownloadProgress& progress)
{
    // The animation's visibility serves as the flag for the first report: once it is hidden, later
    // reports skip the switch.
    if (m_pLoadingAnimate && DUIIsVisible(m_pLoadingAnimate)) {
        DUISetVisible(m_pLoadingAnimate, false);
        DUISetVisible(m_pLoadingStatic, false);
        DUISetVisible(m_pForm, true);
    }
    SetFileInfo(progress.fileName, progress.version, progress.total);
    // Reports come about every 250 ms but the speed is taken only when the one-second timer has
    // run out. The bytes gained since the last sample then stand for bytes per second: from
    // 1048576 to 3145728 gives "2.00MB/S". The first sample counts from 0.
    if (!m_bSampling) {
        m_bSampling = true;
        m_speedTimer.start();
        SetSpeed(static_cast<double>(progress.done - m_lastDone));
        m_lastDone = progress.done;
    }
    // The total is 0 until the transfer knows the size; the fraction is then 0 instead of a
    // division by zero.
    SetPercent(progress.total > 0 ? static_cast<double>(progress.done) / static_cast<double>(progress.total) : 0);
}

void COutlookDownloadDlg::OnDownloadSuccess()
{
    DUISetValue(m_pProgress, 100);
    ExitOutlookDownload();
}

void COutlookDownloadDlg::OnDownloadFailed()
{
    // Only the answer 1 opens the address; with any other answer the window just closes. Both ways
    // end in ExitOutlookDownload.
    const int answer = ShowUIMessageBox(QString::fromUtf8(kFailedText), QString::fromUtf8(kFailedCaption), 0,
                                        UIMB_ICONWARN, QString(), nullptr);
    if (answer == 1) {
        hide();
        // Only an http or https address is opened (CTansyApp::OpenWebLink refuses anything else).
        CTansyApp::OpenWebLink(DownloadAddress());
    }
    ExitOutlookDownload();
}

// Sets the flag before joining, or the join would last for the whole download. It may be called
// repeatedly, since a joined thread is no longer joinable. The GUI thread blocks here, up to 5
// seconds for a transfer slow to stop, and hashing and unpacking do not look at the flag. The
// worker must therefore never wait for the GUI thread.
void COutlookDownloadDlg::StopWorker()
{
    m_shared->cancel = true;
    if (m_worker.joinable())
        m_worker.join();
}

void COutlookDownloadDlg::ExitOutlookDownload()
{
    // Success, failure and the buttons all end here; the flag lets only the first call through.
    if (m_bExiting)
        return;
    m_bExiting = true;
    m_speedTimer.stop();
    // The worker stops the transfer itself and ends; the window waits for it before it goes.
    StopWorker();
    accept();
    close();
}

void COutlookDownloadDlg::closeEvent(QCloseEvent* event)
{
    // Covers a close that did not come through ExitOutlookDownload. After that function it finds
    // the worker joined already and does nothing more.
    StopWorker();
    QDialog::closeEvent(event);
}

void COutlookDownloadDlg::customEvent(QEvent* event)
{
    const CUIMsgEvent* msg = CUIMsgEvent::From(event);
    if (msg && msg->Msg() == WM_DUI_LBUTTONUP)
        OnDUILButtonUp(msg->Control());
}

void COutlookDownloadDlg::OnDUILButtonUp(QWidget* control)
{
    // The null test is needed because a button the skin lacks is a null pointer too, and would
    // otherwise equal a null control and close the window.
    if (control && (control == m_pCloseBtn || control == m_pCancelBtn))
        ExitOutlookDownload();
}
