#pragma once

#include <QLabel>
#include <QPixmap>
#include <QWidget>

#include <cstdint>
#include <optional>

// A push-to-talk button: held down it asks the conference for the microphone, let go it gives it
// back, with a click for each and a lamp that shows the state. At most one lives at a time, in its
// slot; nothing in the app makes one yet.
class ChatMicView : public QWidget
{
    Q_OBJECT
public:
    // Presses closer together than this ask for the microphone only once.
    static constexpr std::int64_t kGrabGuardMs = 500;
    enum SoundType { SoundPress = 0, SoundUp = 1, SoundBegin = 2, SoundSasasa = 3, SoundOthersBegin = 4 };

    explicit ChatMicView(const QRect &frame, QWidget *parent = nullptr);
    ~ChatMicView() override;

    static ChatMicView *sharedInstance();

    // 0 grey, 1 yellow, 2 green, 3 red; only grey while the button is not held.
    void setMicStatus(int status);
    void touchDown();
    void touchUp();

    // The sound resource of a type ("talkroom_…"), empty for an unknown type.
    static QString soundNameForType(int type);
    // Plays the sound of a type while a button lives.
    static void playMicSoundByType(int type);

    bool isGabMic() const { return m_isGabMic; }
    // The lamp showing now: 0 grey, 1 yellow, 2 green, 3 red.
    int shownLamp() const;
    QLabel *roundImageView() const { return m_roundImageView; }
    QPixmap roundNormalImage() const { return m_roundNormalImage; }
    QPixmap roundHighImage() const { return m_roundHighImage; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void showLamp(int index);

    QLabel *m_roundImageView = nullptr;
    QPixmap m_roundNormalImage;
    QPixmap m_roundHighImage;
    // Grey, yellow, green, red.
    QLabel *m_lamps[4] = {};
    bool m_isGabMic = false;
    std::optional<std::int64_t> m_preHandfreeMs;
};
