// The loading overlay (LoadingGrayDlg.h).
#include "skin/LoadingGrayDlg.h"

#include "skin/DUIHelper.h"
#include "skin/PictureEx.h"

#include "Logger/XLog.h"
#include "platform/misc/TextLog.h"

using misc::LOG_INFO;

// Draws a loading overlay from a skin form and fits it to a rectangle the caller gives. The
// constructor only stores the skin; Create builds the form and looks up the text and animation
// controls, so it comes before SetLoadingText. Cover without a form just sizes and moves the
// dialog.
CLoadingGrayDlg::CLoadingGrayDlg(QWidget* parent, ISkinObjResBase* skin) : QDialog(parent), m_pSkin(skin)
{
    setObjectName(QStringLiteral("CLoadingGrayDlg"));
}

bool CLoadingGrayDlg::Create()
{
    XLOG_FUNC_TRACE("CLoadingGrayDlg::Create");
    ISkinObjResBase* skin = m_pSkin ? m_pSkin : CurrentSkin();
    if (!skin) {
        TANSY_LOG(LOG_INFO, "The skin is NULL!");
        return false;
    }
    XLOGGER::XLogStartup(u"LoadingGrayXlogger2");
    IUIFormObj* form = DUICreateForm(skin, QStringLiteral("LoadingGrayDUI"), this);
    m_pForm = form;
    m_pLoadingStatic = DUIFindControl(form, QStringLiteral("LoadingStatic"), true);
    m_pLoadingAnimate = DUIFindControl(form, QStringLiteral("LoadingAnimate"));
    // Does nothing when the control is null or not a CPictureEx, so the result stays true without
    // an animation.
    CPictureEx::PlayLoading(m_pLoadingAnimate);
    return true;
}

void CLoadingGrayDlg::SetLoadingText(const QString& text)
{
    DUISetText(m_pLoadingStatic, text);
}

void CLoadingGrayDlg::Cover(const QRect& area)
{
    if (m_pForm) {
        // The form's controls are placed absolutely: each moves by the shift of the middle.
        const QPoint shift = QRect(QPoint(), area.size()).center() - m_pForm->rect().center();
        // Must follow the shift, which needs the old size: from 400x300 to 600x500 the centres are
        // (199,149) and (299,249), so each child moves by (100,100).
        m_pForm->resize(area.size());
        for (QWidget* child : m_pForm->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->move(child->pos() + shift);
    }
    setFixedSize(area.size());
    move(area.topLeft());
}
