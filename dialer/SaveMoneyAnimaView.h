// The overlay after a free call: a sign with a piggy bank slides down from above the screen, coins fall in
// with their sound, the sign tells the free minutes and the money saved, then slides back up and goes.
#pragma once

#include <QList>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/TimerSource.h"

class QLabel;

class SaveMoneyAnimaView : public QWidget
{
    Q_OBJECT
public:
    // The sign's width; the view is centred on x 160 of its parent.
    static constexpr int kWidth = 205;
    static constexpr int kHeight = 169;
    static constexpr int kStartMs = 100;
    static constexpr int kSlideDownMs = 1500;
    static constexpr int kCoinsMs = 1300;
    static constexpr int kStayMs = 5000;
    static constexpr int kSlideUpMs = 600;
    static constexpr int kMusicMs = 2500;
    static constexpr int kCoinFrames = 10;
    static constexpr double kShownCentreY = 84.5;
    static constexpr double kHiddenCentreY = -169;

    SaveMoneyAnimaView(int minutes, double money, QWidget *parent);
    ~SaveMoneyAnimaView() override;

    // Sets the texts and runs the whole sequence; the view deletes itself at its end.
    void playAnima();

    QWidget *bgImg() const { return m_bgImg; }
    QLabel *timeLabel() const { return m_timeLabel; }
    QLabel *moneyLabel() const { return m_moneyLabel; }
    QLabel *anima() const { return m_anima; }
    int coinFrame() const { return m_coinFrame; }
    // The sign's centre y in the view's own coordinates.
    double bgCentreY() const { return m_centreY; }

    // Who plays the coin sound (file name, type); the app's sound player when unset.
    static void setSoundPlayerForTesting(std::function<void(const QString &, const QString &)> player);

    static QString timeText(int minutes);
    static QString moneyText(double money);

private:
    void slide(double to, int durationMs, std::function<void()> done);
    void placeSign();
    void playMoneyMusic();
    void showCoinFrame(int frame);

    int m_min = 0;
    double m_savemoney = 0;
    double m_centreY = kHiddenCentreY;
    int m_coinFrame = 0;
    QList<QPixmap> m_frames;
    std::function<void()> m_slideStep;
    QWidget *m_bgImg = nullptr;
    QLabel *m_pig = nullptr;
    QLabel *m_timeLabel = nullptr;
    QLabel *m_moneyLabel = nullptr;
    QLabel *m_anima = nullptr;
    std::uint64_t m_sound = 0;
};
