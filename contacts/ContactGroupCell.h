#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "ui/ElidingLabel.h"

// The label-and-value row of the contact detail screen (its "分组" row) and of the group member
// screen. With a signature set, the multi-line text decides the row's height.
class ContactGroupCell : public QWidget
{
    Q_OBJECT
public:
    explicit ContactGroupCell(QWidget *parent = nullptr);

    QLabel *_lblName() const { return m_lblName; }
    // A value too long for the row (many group names) ends in "…": set it with setFullText().
    ElidingLabel *_lblValue() const { return m_lblValue; }
    QLabel *_imageIcon() const { return m_imageIcon; }
    // Null until setSign() first runs.
    QLabel *_signature() const { return m_signature; }

    void setSign(const QString &text);
    // Sizes the signature to its text and the row to the signature (+25); nothing without a text.
    void setNeedsLayout();
    static double heightForString(const QString &text, int fontSize, double width);

    static constexpr int kRowHeight = 44;

private:
    QLabel *m_lblName;
    ElidingLabel *m_lblValue;
    QLabel *m_imageIcon;
    QPointer<QLabel> m_signature;
};
