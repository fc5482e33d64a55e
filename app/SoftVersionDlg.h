// CSoftVersionDlg: "检查更新", the result of the user's update check: the running version and, when the
// server offers a newer one, that version with the offer to upgrade, whose OK starts the upgrader
// (IUpgrader::Start). Built from the skin form "SoftVersionDUI"; modeless, GUI thread only.
#pragma once

#include <QDialog>
#include <QString>

class IUpgrader;
using IDUIStatic = QWidget;

class CSoftVersionDlg : public QDialog
{
public:
    explicit CSoftVersionDlg(IUpgrader& upgrader, QWidget* parent = nullptr);

    // Before Create: the running version and the offered one (empty: no update offered).
    void SetVersion(const QString& current, const QString& offered);
    // Builds the form and lays it out for the versions; false (logged) without the skin.
    bool Create();

protected:
    void customEvent(QEvent* event) override;

private:
    void OnInitDialog();

    IUpgrader& m_upgrader;
    QString m_strCurVersion;
    QString m_strNewVersion;
    IDUIStatic* m_pCloseBtn = nullptr;
    IDUIStatic* m_pOkBtn = nullptr;
    IDUIStatic* m_pCancelBtn = nullptr;
    IDUIStatic* m_pMinBtn = nullptr;
    IDUIStatic* m_pVersionTitleStatic = nullptr;
    IDUIStatic* m_pCurVersionStatic = nullptr;
    IDUIStatic* m_pServiceVersionStatic = nullptr;
};
