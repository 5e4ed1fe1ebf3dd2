#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QLabel;
class ImageButton;

// What the tip bar needs of the screen that shows it: the list it sits under, which takes back the
// bar's height when the bar is closed.
class ContactTipsOwner
{
public:
    virtual ~ContactTipsOwner() = default;
    virtual QWidget *tipsTableView() const = 0;
};

// The bar at the foot of the SMS invitation list that says how invitations are sent. Once closed it
// stays closed: "isNeedShowContactTipsViewKey" then holds "1".
class ContactTipsView : public QWidget
{
    Q_OBJECT
public:
    static QString closedKey() { return QStringLiteral("isNeedShowContactTipsViewKey"); }

    explicit ContactTipsView(const QRect &frame, QWidget *parent = nullptr);

    // Not owned; forgotten when the owner goes away. The owner widget implements ContactTipsOwner.
    void setDelegateController(QWidget *controller) { m_delegateController = controller; }
    QWidget *delegateController() const { return m_delegateController; }

    void removeSelfFromSuperView();

    QLabel *iconView() const { return m_icon; }
    QLabel *textLabel() const { return m_text; }
    ImageButton *closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutParts();

    QPointer<QWidget> m_delegateController;
    QPixmap m_pattern; // read once: a theme pack picture is decoded from disk at every lookup
    QLabel *m_icon;
    QLabel *m_text;
    ImageButton *m_close;
};
