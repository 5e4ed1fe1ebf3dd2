// The twelve-key pad that holds the typed number, and the bar that stands in for the tab strip while a
// number is typed (hide, dial with the home location, delete).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "platform/TimerSource.h"

class QLabel;
class QPushButton;

class KeypadView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kKeyCount = 12;
    static constexpr int kMaxTappedLength = 21;
    static constexpr int kLongPressMs = 400;
    static constexpr int kWidth = 320;
    // On the tall screen the pad is stretched downwards from its top by this factor, its bottom kept.
    static constexpr double kTallScreenStretch = 1.0695652;

    explicit KeypadView(QWidget *parent = nullptr);

    // The character a tap on the key with this tag adds; empty for other tags.
    static QString characterForTag(int tag);
    // The built-in pictures the pad shows from its first paint (background, keys and the bar under them),
    // for drawing ahead on workers (Image::prefetchBuiltinImages): the pad is built in the turn that signs
    // in, and its drawings would hold up that turn. Any thread.
    static QStringList pictureNames();
    // The same for the keys' pressed pictures, wanted only at each key's first press: there, drawn on
    // the GUI thread, each held up the press's own repaint. Any thread.
    static void prefetchPressedPictures();
    QPushButton *key(int tag) const { return m_keys.value(tag); }
    QString phoneNumber() const;
    void setPhoneNumber(const QString &number);
    // Drops the keys and lays them out again from the pictures of the theme in use; the pad keeps its
    // bottom edge.
    void onThemePackChange();
    // The pad's height from the key pictures (before the tall-screen stretch).
    int naturalHeight() const;
    QLabel *bgImgView() const { return m_background; }
    // Shows the keypad background in use behind the keys.
    void reloadBackground();

signals:
    void keyTapped(int tag);
    // Held for the long-press time without moving; the release that follows is no tap.
    void keyLongPressed(int tag);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildKeys();
    void layoutKeys();

    QList<QPushButton *> m_keys;
    QLabel *m_background = nullptr;
    platform::CancellableTimer m_longPress;
    int m_longPressedTag = -1;
    // Never visible: the typed number lives here so the pad owns it.
    QLabel *m_hiddenNumber = nullptr;
};

class TelephoneNumberAttributionView : public QWidget
{
    Q_OBJECT
public:
    explicit TelephoneNumberAttributionView(QWidget *parent = nullptr);
    // The dial button's title; the button shows as much of it as fits beside its icon.
    void setDailbuttonTitle(const QString &title);
    QString dailButtonTitle() const;
    QPushButton *hideButton() const { return m_hide; }
    QPushButton *dialButton() const { return m_dial; }
    QPushButton *deleteButton() const { return m_delete; }
    static constexpr int kDeleteLongPressMs = 500;

signals:
    void hideClicked();
    void dialClicked();
    void deleteClicked();
    void deleteLongPressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void fitDialTitle();

    QPushButton *m_hide = nullptr;
    QPushButton *m_dial = nullptr;
    QPushButton *m_delete = nullptr;
    QString m_title;
    platform::CancellableTimer m_deleteHold;
    bool m_deleteHeld = false;
};

class QMenu;

class TopUIViewDelegate
{
public:
    virtual ~TopUIViewDelegate() = default;
    virtual void myCopy() = 0;
    virtual void myPaste() = 0;
};

// The dial screen's top bar: holds the typed number and offers the copy and paste menu over it; of all
// edit actions it performs only these two.
class TopUIView : public QWidget
{
    Q_OBJECT
public:
    explicit TopUIView(QWidget *parent = nullptr);
    void setTopViewDelegate(TopUIViewDelegate *delegate) { m_delegate = delegate; }
    // Shows "拷贝" and "粘贴" at that rectangle of this view.
    void showCopyPasteMenu(const QRect &target);
    QMenu *menu() const { return m_menu; }

private:
    TopUIViewDelegate *m_delegate = nullptr;
    QMenu *m_menu = nullptr;
};
