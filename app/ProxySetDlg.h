// CProxySetDlg: the proxy dialog "代理设置", drawn from the skin form "ProxySetDUI": no proxy, or the
// proxy the desktop's environment names (https_proxy, http_proxy, all_proxy, as the SDK's GetIEProxy
// reads them). Confirming (OK or Enter) applies the chosen way: the network tracker's probe servers,
// the record ProxySetInfo ("kind;host;port;;", never credentials) and code 10 to every view of the
// virtual drive; Cancel puts the boxes back to what the environment gives. Made once and kept; OK and
// Cancel only hide it. GUI thread only.
#pragma once

#include <QDialog>
#include <QPointer>

using IDUIStatic = QWidget;

inline constexpr unsigned WM_PROXY_APPLY = 5120;

class CProxySetDlg : public QDialog
{
public:
    explicit CProxySetDlg(QWidget* parent = nullptr);

    // Builds the form; false (logged) without the skin.
    bool Create();
    // The boxes from the environment's proxy.
    void InitSetting();
    // The window shown again after confirming (the login window), or none.
    void SetParentWnd(QWidget* window) { m_pReturnWnd = window; }
    // 1 no proxy, 2 a proxy, as last read.
    int ProxyType() const { return m_nProxyType; }

protected:
    void customEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void RevisePrxoyButton();
    void ProMsgUnsetProxy();
    void OnCancel();

    int m_nProxyType = 1;
    QPointer<QWidget> m_pReturnWnd;
    IDUIStatic* m_pMinBtn = nullptr;
    IDUIStatic* m_pCloseBtn = nullptr;
    IDUIStatic* m_pOkBtn = nullptr;
    IDUIStatic* m_pCancelBtn = nullptr;
    IDUIStatic* m_pNoProxyRadioBox = nullptr;
    IDUIStatic* m_pIEproxyRadioBox = nullptr;
};
