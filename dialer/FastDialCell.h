#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

class CustomLabel;
class ElidingLabel;
class FastDialCell;
class ImageButton;
class QLabel;
class T9SearchItemWrapper;

// What a search result row tells the screen that lists it.
class UITableViewCellClickProtocol
{
public:
    virtual ~UITableViewCellClickProtocol() = default;
    // The call button at the right of the row was tapped.
    virtual void tableCellRightButtonClicked(FastDialCell *cell) { }
};

// One T9 hit on the dial screen: name, number, the name's pinyin with the matched letters coloured (or
// the number's matched digits), the home location, and a call button at the right.
class FastDialCell : public QWidget
{
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("_FastDialCell_");
    static constexpr int kRowHeight = 46;

    FastDialCell(const QString &reuseIdentifier, QWidget *parent = nullptr);
    ~FastDialCell() override;

    virtual void initFastSearchData(const T9SearchItemWrapper &wrapper);
    void onCallClick();
    QPixmap btnHLBackgroundColor() const;
    void onThemePackChange();
    void onShowContactInfoView();

    ElidingLabel *_labelName() const { return m_labelName; }
    CustomLabel *_labelTel() const { return m_labelTel; }
    CustomLabel *_labelPinyin() const { return m_labelPinyin; }
    ElidingLabel *_labelHome() const { return m_labelHome; }
    QString _callNum() const { return m_callNum; }
    UITableViewCellClickProtocol *clickDelegate() const { return m_clickDelegate; }
    void setClickDelegate(UITableViewCellClickProtocol *delegate) { m_clickDelegate = delegate; }
    int recid() const { return m_recid; }
    void setRecid(int recid) { m_recid = recid; }
    ImageButton *btnFriend() const { return m_btnFriend; }
    QString reuseIdentifier() const { return m_reuseIdentifier; }

    // The home location a row shows for this hit (mode 4: the lookup's; others: the address book's
    // cached one, once it has filled them, without "-").
    static QString homeFor(const T9SearchItemWrapper &wrapper);

protected:
    FastDialCell(const QString &reuseIdentifier, int height, QWidget *parent);
    // The frames are those of a 320-point row; a wider or narrower row keeps the right-hand parts
    // (call button, divider, pinyin and home) at the same distance from its right edge.
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();

    QString m_reuseIdentifier;
    QLabel *m_background = nullptr;
    QLabel *m_divider = nullptr;
    ElidingLabel *m_labelName = nullptr;
    CustomLabel *m_labelTel = nullptr;
    CustomLabel *m_labelPinyin = nullptr;
    ElidingLabel *m_labelHome = nullptr;
    QString m_callNum;
    UITableViewCellClickProtocol *m_clickDelegate = nullptr;
    int m_recid = 0;
    ImageButton *m_btnFriend = nullptr;
};

// The selected row: a FastDialCell with a bar of call, SMS and contact-details (or add-contact) buttons.
class FastDialCellEx : public FastDialCell
{
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("_FastDialEx_");
    static constexpr int kThirdButtonTag = 520;

    explicit FastDialCellEx(const QString &reuseIdentifier, QWidget *parent = nullptr);

    void initFastSearchData(const T9SearchItemWrapper &wrapper) override;
    void onCallClick2();
    void onSMSClick();
    void onShowContactInfoClick();
    void onAddButtonClick();
    void extendCell() { }

    QWidget *_fuctionBanner() const { return m_fuctionBanner; }
    // The bar's third button (tag 520), made anew by each fill.
    ImageButton *thirdButton() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_fuctionBanner = nullptr;
};
