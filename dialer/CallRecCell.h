#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

#include "models/CallRecord.h"

class ElidingLabel;
class ImageButton;
class QLabel;

// One history group on the dial screen: the other party's name or number, the number as dialled, its
// home location, a day label, the group's call count and the newest call's direction icon, with a
// button at the right that asks the screen to expand the row.
class CallRecCell : public QWidget
{
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("_CallRecCell_");
    static constexpr int kRowHeight = 46;
    static constexpr int kCountTag = 11025;
    static constexpr int kMissedRed = 0xd12d2b;

    // The parts' frames in the row (the row lays them out for 320 points at any width).
    static constexpr int kRowWidth = 320;
    static constexpr QRect kNameFrame { 14, 3, 170, 23 };
    static constexpr QRect kLoneNameFrame { 14, 12, 170, 23 };
    static constexpr QRect kTelFrame { 14, 25, 130, 14 };
    static constexpr QRect kHomeFrame { 136, 26, 130, 14 };
    static constexpr QRect kTimeFrame { 214, 3, 40, 20 };
    static constexpr QRect kCallDirFrame { 256, 9, 8, 9 };
    static constexpr QRect kDivideFrame { kRowWidth - 48, 0, 1, kRowHeight };
    static constexpr QRect kRightButtonFrame { kRowWidth - 47, 0, 47, 44 };

    // What the row shows for a record; the cell and the painted row read the same.
    struct Look
    {
        QString callNum;
        QString name;
        QString tel; // empty when the row shows only the name
        QString home;
        QString time;
        QString count; // "(n)" for a group of two calls or more
        QString dirImage;
        QRect nameFrame;
        bool missed = false;
    };
    static Look lookOf(const CallRecord &record);
    // The group count's frame beside that name.
    static QRect countFrame(const QRect &nameFrame, const QString &name);
    // Where the texts of a row of that width stand, painted or in the expanded row's labels: the parts of
    // a 320-point row's right half keep their distance from the row's right edge, the texts on the left
    // take what is left, and each text gets a share it is elided to.
    struct TextFrames
    {
        QRect name;
        QRect count;
        QRect tel;
        QRect home;
        QRect time;
    };
    static TextFrames textFramesOf(const Look &look, int width);

    explicit CallRecCell(QWidget *parent = nullptr);

    virtual void initCallRecData(const CallRecord &record);
    void addGroupCountLabel(int count);

    QString _callNum() const { return m_callNum; }
    ElidingLabel *_labelName() const { return m_labelName; }
    ElidingLabel *_labelTel() const { return m_labelTel; }
    ElidingLabel *_labelHome() const { return m_labelHome; }
    ElidingLabel *_labelTime() const { return m_labelTime; }
    ElidingLabel *_headerLabel() const { return m_headerLabel; }
    QString callDirImageName() const { return m_dirImage; }
    ImageButton *btnFriend() const { return m_btnFriend; }

signals:
    // The right button: expand or collapse this row.
    void rightButtonClicked(CallRecCell *cell);

protected:
    CallRecCell(int height, QWidget *parent);
    // A row wider or narrower than 320 points lays its parts out as the painted rows do.
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void layoutParts();

    Look m_look;
    QLabel *m_background = nullptr;
    ElidingLabel *m_labelName = nullptr;
    ElidingLabel *m_labelTel = nullptr;
    ElidingLabel *m_labelHome = nullptr;
    ElidingLabel *m_labelTime = nullptr;
    ElidingLabel *m_headerLabel = nullptr;
    QLabel *m_imgCallDir = nullptr;
    QLabel *m_divide = nullptr;
    ImageButton *m_btnFriend = nullptr;
    QString m_callNum;
    QString m_dirImage;
};

// The expanded history row: the row plus a strip of call, SMS, record and contact (or add) buttons.
class CallRecCellEx : public CallRecCell
{
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("_CallRecCellEx_");
    static constexpr int kDetailTag = 520;

    explicit CallRecCellEx(QWidget *parent = nullptr);
    void initCallRecData(const CallRecord &record) override;

    void onCallClick2();
    void onSMSClick();
    void onCallRecClick();
    void onShowContactInfoClick();
    void onAddButtonClick();

    QWidget *_fuctionBanner() const { return m_banner; }
    ImageButton *detailButton() const { return m_detail; }
    const CallRecord &callRecord() const { return m_record; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_banner = nullptr;
    ImageButton *m_detail = nullptr;
    CallRecord m_record;
};
