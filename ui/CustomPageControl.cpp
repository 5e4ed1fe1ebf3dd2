/*
 * Places one highlighted mark at the left end and a row of plain marks to its right, all children
 * of the control.
 */
#include "ui/CustomPageControl.h"

#include "ui/AspectImageView.h"
#include "ui/Image.h"

CustomPageControl::CustomPageControl(QWidget *parent)
    : QWidget(parent)
{
    setGeometry(0, 0, 75, 1);
    const int centreY = height() / 2;
    m_pageHL = new AspectImageView(this);
    m_pageHL->setPixmap(Image::builtinImageNamed(QStringLiteral("public_t9pageControl_h")));
    m_pageHL->setGeometry(0, centreY, 9, 1);
    for (int k = 1; k <= kMarks; ++k) {
        auto *mark = new AspectImageView(this);
        mark->setPixmap(Image::builtinImageNamed(QStringLiteral("public_t9pageControl_n")));
        // Each offset is rounded from its exact value, so errors do not add up: 13, 25, 38.
        mark->setGeometry(qRound(12.5 * k), centreY, 9, 1);
    }
}
