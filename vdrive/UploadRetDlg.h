// CUploadRetDlg and ShowUploadTaskDlg: the result window of an upload job that had failures or refused
// items ("上传结果"): a bold summary and, behind "详细", every item that did not arrive with its reason.
// It only informs. The texts are narrow (system code page), set before the window runs.
#pragma once

#include "vdrive/UploadResultItem.h"

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class CUploadRetDlg : public QDialog
{
public:
    static constexpr int kWidth = 500;
    static constexpr int m_nFullHeight = 400;
    static constexpr int m_nSmallHeight = 186;

    explicit CUploadRetDlg(QWidget* parent = nullptr);

    void SetTitle(const std::string& title) { m_strTitle = title; }
    void SetSmallShow(const std::string& text) { m_strSmallShow = text; }
    void SetFullDail(const std::string& text) { m_strFullDail = text; }
    // Builds the window from the skin form "VDUploadRetDUI"; false without it.
    bool OnInitDialog();
    void OnBnClickedBtnDetail();
    bool DetailShown() const { return m_bShowDetail != 0; }

private:
    int m_bShowDetail = 0;
    std::string m_strTitle;
    std::string m_strSmallShow;
    std::string m_strFullDail;
    QWidget* m_pForm = nullptr;
};

// The summary and the details of a job's result (narrow texts); false when there is nothing to report.
bool BuildUploadRetTexts(const std::vector<UploadResultItem>& results, int emptyCount,
                         const std::vector<std::string>& emptyFiles, int sameNameCount,
                         const std::vector<std::string>& sameNameDirs, std::string& summary, std::string& details);

// Builds the texts and, when there is anything to report, runs the window modally on the GUI thread;
// returns when the user has closed it. Any thread (a worker waits for the GUI thread's modal loop).
void ShowUploadTaskDlg(const std::vector<UploadResultItem>& results, int emptyCount,
                       const std::vector<std::string>& emptyFiles, int sameNameCount,
                       const std::vector<std::string>& sameNameDirs);

// Runs the window modally on the GUI thread with these texts (narrow) and returns when the user has
// closed it; any thread. The download jobs' report ("下载结果") uses it too.
void RunRetDlg(const std::string& title, const std::string& summary, const std::string& details);
