#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

#include "settings/ThemeUpdateManager.h"
#include "ui/AlertView.h"

class LoadingSpinner;
class QLabel;

// After login: checks the theme pack in use for a newer file and, while it is downloaded, darkens the
// whole window with the progress; on a network other than Wi-Fi it asks first. A failure or a refusal
// switches the user to the built-in theme. One per process, made by the application delegate.
class LoginThemeUpdateView : public QWidget, public ThemeUpdateManagerDelegate, public AlertViewDelegate
{
    Q_OBJECT
public:
    // window: the window the overlay covers once a download runs. The check starts at once.
    explicit LoginThemeUpdateView(QWidget *window = nullptr);
    ~LoginThemeUpdateView() override;

    void checkAndUpdateThemeInfo();
    void showWithAnimation();
    void setProgressLabel(double fraction);
    void stopActivityView(bool stop, bool hiden);
    void setActivityViewAnimation(bool stop);
    void stopActivity();

    void ThemeUpdateManagerSetProgress(double fraction, const QString &key) override;
    void ThemeUpdateManagerRequestFailed(const QString &key) override;
    void ThemeUpdateManagerRequestFinished(const QString &key) override;
    void ThemeUpdateManagerRequestDidStart() override;
    void alertViewNotWifi() override;
    void alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex) override;

    ThemeUpdateManager *themeManager() const { return m_themeManager.get(); }
    bool checkStarted() const { return m_checkStarted; }
    QString progressText() const;
    bool activityRunning() const;

    static QString progressTextFor(double fraction);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void initElement();
    void resetToBuiltinTheme();

    std::unique_ptr<ThemeUpdateManager> m_themeManager;
    QPointer<QWidget> m_window;
    LoadingSpinner *_activity = nullptr;
    QLabel *_labelProgress = nullptr;
    bool m_checkStarted = false;
};
