#pragma once

#include <QHash>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

struct PanelInfo
{
    QString hover;
    QString normal;
    QString text;
};

class TabBarPanel;

class TabBarPanelDelegate
{
public:
    virtual ~TabBarPanelDelegate() = default;
    virtual void tabBarPanelClick(TabBarPanel *panel, int index) = 0;
};

// The custom-drawn tab strip: theme pictures per slot, red dots, and the second tap on the phone slot
// that shows or hides the dial keypad.
class TabBarPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 49;

    explicit TabBarPanel(QWidget *parent = nullptr);
    ~TabBarPanel() override;

    void reclickDailButton(int button, bool animated);
    void ModifyFirstTab(const QString &normal, const QString &hover);
    void SetCurSel(int index);
    int GetCurSel() const { return m_selItem; }
    void setShowRedDot(bool show);
    void setShowContactRedDot(bool show);
    bool showRedDot() const { return m_showRedDot; }
    bool showContactRedDot() const { return m_showContactRedDot; }
    void AddTab(const QString &normal, const QString &hover, const QString &text);
    int getPanelInfoIndex(const QPointF &point) const;
    // A slot's area in the strip as it is now: its share of the current width, whether or not the strip
    // has been drawn at this size yet (a tap may come first); empty for no such slot.
    QRectF tabRect(int index) const;
    // Any thread: the red dots are read again on the user-interface thread.
    void refreshRedDot();
    void refreshRedDotOnMain();

    void setDelegate(TabBarPanelDelegate *delegate) { m_delegate = delegate; }
    const std::vector<PanelInfo> &tabs() const { return m_arrayTab; }
    std::optional<qint64> previewDate() const { return m_previewDateMs; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    // Theme pictures are read once per theme, not at every paint.
    QPixmap picture(const QString &name);

    QHash<QString, QPixmap> m_pictures;
    int m_selItem = 0;
    std::vector<PanelInfo> m_arrayTab;
    std::optional<qint64> m_previewDateMs;
    TabBarPanelDelegate *m_delegate = nullptr;
    bool m_showRedDot = false;
    bool m_showContactRedDot = false;
    bool m_showGroupRedDot = false;
    bool m_showBirthdayRedDot = false;
};
