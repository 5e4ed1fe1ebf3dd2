/*
 * Sets the label's look once, at construction; afterwards only its text and its size change, and
 * the label's own alignment keeps the line centred.
 */
#include "grouptalk/GroupDetailTitleView.h"

#include <QFont>

#include "ui/ThemeConfigManager.h"

GroupDetailTitleView::GroupDetailTitleView(QWidget *parent)
    : QWidget(parent)
    , m_titleLabel(new QLabel(this))
{
    QFont font = m_titleLabel->font();
    font.setPixelSize(20);
    font.setBold(true);
    m_titleLabel->setFont(font);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    // Keeps a title holding markup characters from being read as rich text.
    m_titleLabel->setTextFormat(Qt::PlainText);
    const QColor colour
        = ThemeConfigManager::sharedInstance()->themeColor(QStringLiteral("header_font_color"), Qt::white);
    // The colour is fixed here, so a title already made keeps it.
    m_titleLabel->setStyleSheet(QStringLiteral("background: transparent; color: %1;").arg(colour.name()));
    // A title only: touches go to the bar's buttons beside it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GroupDetailTitleView::setDetailTitle(const QString &text)
{
    m_titleLabel->setText(text);
}

void GroupDetailTitleView::resizeEvent(QResizeEvent *event)
{
    m_titleLabel->setGeometry(rect());
    QWidget::resizeEvent(event);
}
