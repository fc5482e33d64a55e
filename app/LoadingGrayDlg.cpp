// The loading overlay (LoadingGrayDlg.h).
#include "app/LoadingGrayDlg.h"

#include "app/DUIHelper.h"
#include "app/PictureEx.h"
#include "app/Tansy.h"

#include "Logger/XLog.h"
#include "platform/misc/TextLog.h"

using misc::LOG_INFO;

// Builds the loading overlay from a skin form in Create, which finds the text and animation
// controls and starts the animation, and later changes the text through the control found there.
CLoadingGrayDlg::CLoadingGrayDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CLoadingGrayDlg"));
}

bool CLoadingGrayDlg::Create()
{
    XLOG_FUNC_TRACE("CLoadingGrayDlg::Create");
    // The form comes from the loaded skin; without one nothing is built and the caller gets false.
    if (!theApp.m_pDUIRes) {
        TANSY_LOG(LOG_INFO, "The theApp.m_pDUIRes is NULL!");
        return false;
    }
    XLOGGER::XLogStartup(u"LoadingGrayXlogger2");
    IUIFormObj* form = DUICreateForm(theApp.m_pDUIRes, QStringLiteral("LoadingGrayDUI"), this);
    m_pLoadingStatic = DUIFindControl(form, QStringLiteral("LoadingStatic"), true);
    m_pLoadingAnimate = DUIFindControl(form, QStringLiteral("LoadingAnimate"));
    CPictureEx::PlayLoading(m_pLoadingAnimate);
    return true;
}

void CLoadingGrayDlg::SetLoadingText(const QString& text)
{
    DUISetText(m_pLoadingStatic, text);
}
