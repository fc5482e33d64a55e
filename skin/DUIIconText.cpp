// The icon-and-text control (DUIIconText.h).
#include "skin/DUIIconText.h"

#include <QHBoxLayout>
#include <QLabel>

CDUIIconText::CDUIIconText(QWidget* parent)
    : QWidget(parent), m_pIcon(new QLabel(this)), m_pText(new QLabel(this))
{
    m_pIcon->setObjectName(QStringLiteral("Icon"));
    // Hidden until SetIcon gets a picture: a layout gives a hidden widget neither room nor
    // spacing, so the text then starts at the left edge.
    m_pIcon->hide();
    m_pText->setObjectName(QStringLiteral("Text"));
    m_pText->setWordWrap(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(m_pIcon, 0, Qt::AlignVCenter);
    // Stretch 1 against the icon's 0 hands all spare width to the text.
    layout->addWidget(m_pText, 1, Qt::AlignVCenter);
}

QString CDUIIconText::text() const
{
    return m_pText->text();
}

void CDUIIconText::setText(const QString& text)
{
    m_pText->setText(text);
}

void CDUIIconText::SetIcon(const QPixmap& icon)
{
    m_pIcon->setPixmap(icon);
    m_pIcon->setVisible(!icon.isNull());
}
