// CUpgradeDlgDUI: the program's window "正在下载", which shows the progress of the upgrader's download
// (a program of its own) while the user waits for it: loading until the first report, then the file,
// version, speed, bytes done of the total and a bar. The upgrader finds it by its title under
// plat::kTopLevelWindowClass and sends the text "name,version,done,total" (ANSI, ended by a NUL).
// Opening it marks "DowldStat.ini" STR_DOWN_COMPLETE_NOFORCE "1", closing or cancelling it "0"; a report
// of the whole total closes it. Modeless; GUI thread only (the endpoint's messages are handed to it).
#pragma once

#include "skin/WndEndpoint.h"

#include <QDialog>

#include <cstdint>
#include <string>

class QTimer;
using IDUIStatic = QWidget;

class CUpgradeDlgDUI : public QDialog
{
public:
    explicit CUpgradeDlgDUI(QWidget* parent = nullptr);
    ~CUpgradeDlgDUI() override;

    // Builds the form, opens the endpoint and writes the open mark; false (logged) without the skin or
    // the form.
    bool Create();

    // One report as the endpoint delivers it: 0 when it was shown, 1 when it was ignored (no NUL ends
    // the text within its bytes, fewer than four fields, no form).
    int WinProcUpdateLoad(const plat::CopyData& data);
    // The speed sample's second is over: the next report samples again.
    void OnTimer();
    void SetFileInfo(const QString& fileName, const QString& version, int64_t total);
    void SetSpeed(double bytes);
    void SetPercent(double fraction);
    bool SampleTimerRunning() const { return m_bSpeedInterval; }

protected:
    void customEvent(QEvent* event) override;
    void reject() override;

private:
    void WriteDownloadMark(const char* value);
    void CloseWindow();

    QTimer* m_pTimer;
    CWndEndpoint m_endpoint;
    IDUIStatic* m_pLoadingStatic = nullptr;
    IDUIStatic* m_pLoadingAnimate = nullptr;
    IDUIStatic* m_pUpgradeForm = nullptr;
    IDUIStatic* m_pCloseBtn = nullptr;
    IDUIStatic* m_pCancelDownload = nullptr;
    IDUIStatic* m_pFileNameStatic = nullptr;
    IDUIStatic* m_pVersionStatic = nullptr;
    IDUIStatic* m_pSpeedStatic = nullptr;
    IDUIStatic* m_pAlreadyloadStatic = nullptr;
    IDUIStatic* m_pDownloadProgress = nullptr;
    QString m_strFileName;
    QString m_strVersion;
    int64_t m_nTotal = 0;
    int64_t m_nLastDone = 0;
    bool m_bSpeedInterval = false;
};
