#pragma once

#include <QObject>

#include <functional>

namespace platform {

// The hardware volume keys. On the desktop a volume-up, volume-down or mute key press that reaches the
// application stands for a change of the output volume; tests report one with inject().
class VolumeKeys : public QObject
{
    Q_OBJECT
public:
    static VolumeKeys *instance();

    // An empty handler stops listening.
    void setListener(std::function<void()> handler);
    bool isListening() const { return bool(m_handler); }
    void inject();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    VolumeKeys() = default;
    std::function<void()> m_handler;
    bool m_filterInstalled = false;
};

} // namespace platform
