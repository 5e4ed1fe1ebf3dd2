// The twelve-key pad that holds the typed number, and the bar that stands in for the tab strip while a
// number is typed (hide, dial with the home location, delete).
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

class KeypadView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kKeyCount = 12;
    static constexpr int kMaxTappedLength = 21;

    explicit KeypadView(QWidget *parent = nullptr);

    // The character a tap on the key with this tag adds; empty for other tags.
    static QString characterForTag(int tag);
    QPushButton *key(int tag) const { return m_keys.value(tag); }
    QString phoneNumber() const;
    void setPhoneNumber(const QString &number);
    void onThemePackChange();

signals:
    void keyTapped(int tag);

private:
    QList<QPushButton *> m_keys;
    // Never visible: the typed number lives here so the pad owns it.
    QLabel *m_hiddenNumber = nullptr;
};

class TelephoneNumberAttributionView : public QWidget
{
    Q_OBJECT
public:
    explicit TelephoneNumberAttributionView(QWidget *parent = nullptr);
    void setDailbuttonTitle(const QString &title);
    QString dailButtonTitle() const;
    QPushButton *hideButton() const { return m_hide; }
    QPushButton *dialButton() const { return m_dial; }
    QPushButton *deleteButton() const { return m_delete; }

signals:
    void hideClicked();
    void dialClicked();
    void deleteClicked();

private:
    QPushButton *m_hide = nullptr;
    QPushButton *m_dial = nullptr;
    QPushButton *m_delete = nullptr;
};
