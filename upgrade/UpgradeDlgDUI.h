// CUpgradeDlgDUI: the upgrader's own progress window (skin form "UpgradeDUI"), shown while a forced
// upgrade downloads. Loading state (animation and text) until the first progress record, then the
// file, version, speed, sizes and bar. The speed is sampled once a second: the bytes received since the
// previous sample, the first record's count being the base (a resumed download does not count what
// it already held as one second's transfer).
//
// Its messages arrive as Qt events (CUpgradeMsgEvent): progress (1792, with its own copy of the
// record), done (1793); the skin's button release (1028) as CUIMsgEvent. It ends with 1 (IDOK) on done,
// 2 (IDCANCEL) on CloseBtn, CancelDownload, Escape or the window manager's close, and DoModal gives -1
// when the form cannot be built. It opens no endpoint: the progress text goes to the GUI program's
// download window only. GUI thread only.
#pragma once

#include "upgrade/NetworkModule.h"

#include <QDialog>
#include <QEvent>
#include <QPointer>

class ISkinObjResBase;
class QTimer;
using IDUIStatic = QWidget;

enum : unsigned
{
    WM_UPGRADE_PROGRESS = 1792,
    WM_UPGRADE_DONE = 1793,
};

class CUpgradeMsgEvent : public QEvent
{
public:
    explicit CUpgradeMsgEvent(unsigned msg, tagUpgradeProgress record = {});
    static QEvent::Type EventType();
    unsigned Msg() const { return m_msg; }
    const tagUpgradeProgress& Record() const { return m_record; }

private:
    unsigned m_msg;
    tagUpgradeProgress m_record;
};

class CUpgradeDlgDUI : public QDialog
{
public:
    enum : int
    {
        kResultOk = 1,
        kResultCancel = 2,
        kResultFailed = -1,
    };

    // skin: the upgrader's package; current: where the window records itself while it runs (the
    // application's current dialog), cleared when it ends.
    CUpgradeDlgDUI(ISkinObjResBase* skin, QPointer<QWidget>* current = nullptr);
    ~CUpgradeDlgDUI() override;

    // Builds the form (false, logged, without a skin or form) and records the window as current.
    bool Create();
    // Create and exec: kResultOk, kResultCancel or kResultFailed.
    int DoModal();

    void OnUpgradeProgress(const tagUpgradeProgress& record);
    void OnTimer();
    void SetFileInfo(int total, const QString& fileName, const QString& version);
    void SetSpeed(float bytes);
    void SetPercent(float fraction);
    bool SampleTimerRunning() const { return m_bTimerRunning; }

protected:
    void customEvent(QEvent* event) override;
    void reject() override;

private:
    ISkinObjResBase* m_pSkin;
    QPointer<QWidget>* m_pCurrent;
    QTimer* m_pTimer;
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
    int m_nTotal = 0;
    int m_nLastDone = 0;
    bool m_bHaveSample = false;
    bool m_bTimerRunning = false;
};
