#pragma once

#include <QRect>
#include <QVariant>
#include <QWidget>

// The strip of buttons under an expanded dial row is laid out for a row as wide as the window. In a
// narrower row (a list whose scroll bar takes its side) the strip takes the row's width and its buttons
// share it in the same proportions, so that none lies under the bar or past the list's side.
inline void fitRowBanner(QWidget *banner, int rowWidth)
{
    constexpr int kLaidOutFor = 320;
    banner->setGeometry(banner->x(), banner->y(), rowWidth, banner->height());
    for (QWidget *button : banner->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        QVariant frame = button->property("frameInAWholeRow");
        if (!frame.isValid()) {
            frame = button->geometry();
            button->setProperty("frameInAWholeRow", frame);
        }
        const QRect whole = frame.toRect();
        const int left = whole.left() * rowWidth / kLaidOutFor;
        const int right = (whole.left() + whole.width()) * rowWidth / kLaidOutFor;
        button->setGeometry(left, whole.top(), right - left, whole.height());
    }
}
