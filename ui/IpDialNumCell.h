#pragma once

#include <QWidget>

class QLabel;

// A 44-point list row with a title, a value label, a check mark and an arrow, as the prefix lists and
// the sex choice show them. The owner fills and shows the parts it uses.
class IpDialNumCell : public QWidget
{
    Q_OBJECT
public:
    explicit IpDialNumCell(QWidget *parent = nullptr);

    QLabel *labelText() const { return m_labelText; }
    QLabel *labelTextValue() const { return m_labelTextValue; }
    // The check mark.
    QLabel *imageIcon() const { return m_imageIcon; }
    // The arrow.
    QLabel *icon() const { return m_icon; }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QLabel *m_labelText = nullptr;
    QLabel *m_labelTextValue = nullptr;
    QLabel *m_imageIcon = nullptr;
    QLabel *m_icon = nullptr;
};
