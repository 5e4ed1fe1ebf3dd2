#pragma once

class QWidget;

// The phone-sized main window the screens are laid out in, and the window that overlays land on.
class MainScreen
{
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 568;

    // The active window; when none is active, the first visible top-level window; else nullptr.
    static QWidget *keyWindow();
    // The window the app's screens live in: the key window unless that is an overlay kept on top of
    // it (a prompt window), else the first visible ordinary top-level window. A screen that must
    // outlive whatever prompt is up belongs here, not to the key window.
    static QWidget *mainWindow();
};
