#pragma once

#include <QLabel>
#include <QWidget>

// The group detail's title in the navigation bar: one bold line, centred over the view's bounds, in
// the theme's header colour.
class GroupDetailTitleView : public QWidget
{
    Q_OBJECT
public:
    explicit GroupDetailTitleView(QWidget *parent = nullptr);

    void setDetailTitle(const QString &text);
    QLabel *titleLabel() const { return m_titleLabel; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_titleLabel;
};
