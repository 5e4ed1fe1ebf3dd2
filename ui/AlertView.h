#pragma once

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "ui/DimmedBackdrop.h"
#include "ui/FollowedDelegate.h"

class AlertView;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

class AlertViewDelegate
{
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex) = 0;
};

// The plain system-style alert: a title, a message, optional text fields and buttons, over a dimmed
// window. The cancel button (when given) has index 0; further buttons follow in the order added. A tap
// tells the delegate and the clickedButtonAtIndex signal, then the alert goes away and deletes itself.
class AlertView : public DimmedBackdrop
{
    Q_OBJECT
public:
    enum class Style { Default, PlainTextInput, LoginAndPasswordInput };

    AlertView(const QString &title, const QString &message, AlertViewDelegate *delegate,
        const QString &cancelButtonTitle, const QStringList &otherButtonTitles = {});
    ~AlertView() override;

    int addButtonWithTitle(const QString &title);
    void setAlertViewStyle(Style style);
    Style alertViewStyle() const { return m_style; }
    // The text fields of the input styles (0, and 1 for login and password); nullptr otherwise.
    QLineEdit *textFieldAtIndex(int index) const;

    QString title() const;
    QString message() const;
    int cancelButtonIndex() const { return m_hasCancel ? 0 : -1; }
    int numberOfButtons() const { return int(m_buttons.size()); }
    QString buttonTitleAtIndex(int index) const;
    QAbstractButton *buttonAtIndex(int index) const;
    void setDelegate(AlertViewDelegate *delegate);
    // The delegate a tap goes to: nullptr once a delegate that is a QObject (a screen) is gone.
    AlertViewDelegate *delegate() const;
    // Centred by default; notices that read as text (an upgrade offer, a kick-off) are left-aligned.
    void setMessageAlignment(Qt::Alignment alignment);
    Qt::Alignment messageAlignment() const;
    // The message scrolls inside this area when the alert would not fit the window.
    QScrollArea *messageScrollArea() const;
    QLabel *messageLabel() const;

    // Lays the alert over the key window (a window of its own when the app has none).
    void show();
    // What a tap does: the delegate first, then the alert goes.
    void dismissWithClickedButtonIndex(int index);
    // The alert goes without telling anybody: its session ended, or its answer was told already.
    void closeUnanswered();

    // Alerts on screen now, oldest first (tests answer them).
    static QList<AlertView *> visibleAlerts();

signals:
    void clickedButtonAtIndex(int index);

protected:
    void layoutOverView() override { placePanel(); }
    bool escapePressed() override;
    bool returnPressed() override;

private:
    void rebuildButtons();
    void placePanel();

    FollowedDelegate<AlertViewDelegate> m_delegate;
    bool m_hasCancel = false;
    bool m_shown = false;
    bool m_answered = false;
    quint64 m_session = 0;
    Style m_style = Style::Default;
    QStringList m_titles;
    QList<QAbstractButton *> m_buttons;
    QList<QLineEdit *> m_fields;
    QWidget *m_panel = nullptr;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_messageLabel = nullptr;
    QScrollArea *m_messageScroll = nullptr;
    QVBoxLayout *m_fieldBox = nullptr;
    QWidget *m_buttonBox = nullptr;
};
