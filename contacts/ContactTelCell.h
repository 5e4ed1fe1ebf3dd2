#pragma once

#include <QPixmap>
#include <QWidget>

class ElidingLabel;
class ImageButton;
class QLabel;

// The row of one phone number on the person detail screens, with its home location and icon; also the
// message and card rows.
class ContactTelCell : public QWidget
{
    Q_OBJECT
public:
    explicit ContactTelCell(QWidget *parent = nullptr);

    // The shown text and its home location. The number takes its width up to a bound that leaves the
    // home its room, the home what is left; each ends in "…" where it does not fit.
    void setLblFrame(const QString &shown, const QString &home);

    // The row's icon, drawn in its 18-point box.
    void setIcon(const QPixmap &picture);

    ElidingLabel *lblValueMask() const { return m_lblValueMask; }
    // Hidden: the raw number of the row.
    QLabel *lblValue() const { return m_lblValue; }
    ElidingLabel *lblHome() const { return m_lblHome; }
    ImageButton *uiButton() const { return m_uiButton; }

    static constexpr int kRowHeight = 48;

signals:
    void clicked();
    void longPressed();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutLabels();
    ElidingLabel *m_lblValueMask;
    QLabel *m_lblValue;
    ElidingLabel *m_lblHome;
    ImageButton *m_uiButton;
    int m_pressTimer = 0;
    bool m_longPressFired = false;
    void timerEvent(QTimerEvent *event) override;
};
