#pragma once

#include <QLabel>
#include <QPushButton>
#include <QString>

#include <memory>

#include "platform/TimerSource.h"
#include "ui/ViewController.h"

// The screen that turns address-book friend matching on or off: a flag on the server, mirrored in the
// "uploadAddressBook" setting. Turning it on brings the server's copy of the book up to date at once.
// GUI thread only, like every screen.
class MatchAddressbookView : public ViewController
{
    Q_OBJECT
public:
    static constexpr int kGuardMs = 5000;

    explicit MatchAddressbookView(QWidget *parent = nullptr);
    ~MatchAddressbookView() override;

    void viewDidLoad() override;

    // Shows the picture, explanation and button title of the stored setting.
    void setElementState();
    // The button's action.
    void chageUpdateFlag();
    // Re-arms the guard.
    void setFlat() { m_flag = true; }

    bool userUpdateFlag() const { return m_userUpdateFlag; }
    bool requestInFlight() const { return m_inFlight; }
    QPushButton *button() const { return m_button; }
    QLabel *label() const { return m_label; }

private:
    QLabel *m_imageView = nullptr;
    QLabel *m_label = nullptr;
    QPushButton *m_button = nullptr;
    bool m_flag = true;
    bool m_userUpdateFlag = false;
    bool m_inFlight = false;
    platform::CancellableTimer m_guard;
};
