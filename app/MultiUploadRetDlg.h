// CMultiUploadRetDlg: the result window of a multi-file upload ("上传结果"): one summary line with the
// number of items that did not go up and, behind the details button, each of them with its reason.
// Made with new by the upload window; it deletes itself when closed. GUI thread only.
#pragma once

#include "app/MultiUploadRecords.h"

#include "skin/SkinObjRes.h"

#include <QDialog>
#include <QString>

#include <vector>

class CMultiUploadRetDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 545;
    static constexpr int kCollapsedHeight = 200;
    static constexpr int kExpandedHeight = 425;

    explicit CMultiUploadRetDlg(QWidget* parent = nullptr);

    // Before Create: appends copies of the records (successes included).
    void SetUploadRet(const std::vector<UploadResult>& results);
    // Builds the form and fills the list; false without a skin.
    bool Create();

    // The reason of a code of the upload's own (false: the code has none, the server's text applies).
    static bool GetMyErrStr(int code, bool isFolder, QString& text);
    // The reason shown for a result: the upload's own text, else the server error text of the code.
    static QString ReasonText(int code, bool isFolder);

    bool IsExpanded() const { return m_bExpanded; }

protected:
    void customEvent(QEvent* event) override;

private:
    bool OnCreate();
    void OnInitDialog();
    void InitDetailList();
    void ToggleDetails();

    std::vector<UploadResult> m_results;
    bool m_bExpanded = false;
    int m_nNoFailure = 1;
    QWidget* m_pForm = nullptr;
    IDUIStatic* m_pRetForm = nullptr;
    IDUIStatic* m_pCloseBtn = nullptr;
    IDUIStatic* m_pOkBtn = nullptr;
    IDUIStatic* m_pDetailBtn = nullptr;
    IDUIStatic* m_pCaption = nullptr;
    IDUIStatic* m_pInfoLogo = nullptr;
    IDUIStatic* m_pRetStatic = nullptr;
    IDUIStatic* m_pDetailHelp = nullptr;
    IDUIStatic* m_pDetailScroll = nullptr;
    IDUIStatic* m_pInfoStatic = nullptr;
};
