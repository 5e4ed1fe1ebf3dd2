// The automatic IP-dial settings: the switch, the prefix, the long-distance rule with the own region,
// and the count of exception numbers. Every change reads the whole "IpConfig", changes one key and
// writes it back.
#pragma once

#include <QLabel>
#include <QList>
#include <QMouseEvent>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include "ui/ElidingLabel.h"
#include "ui/PickerBind.h"
#include "ui/SwitchButton.h"
#include "ui/ViewController.h"

class QLayout;
class QVBoxLayout;

// One 44-point row of the settings list: a bold title and, as the row needs, a switch, a grey value
// and an arrow.
class IpDialConfigCell : public QWidget
{
    Q_OBJECT
public:
    explicit IpDialConfigCell(QWidget *parent = nullptr);

    QLabel *labelText;
    QLabel *imageIcon;
    SwitchButton *uiSwitch;
    // The row's value: a prefix or a place the user chose, shortened with "…" where it does not fit.
    ElidingLabel *uiLabel;

signals:
    void tapped();
    // The switch was flipped by the user; the row's tag travels with it.
    void uiSwitchClick(int tag, bool on);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// GUI thread only, like every screen.
class IpDialConfigController : public ViewController, public PickerBindDelegete
{
    Q_OBJECT
public:
    IpDialConfigController();
    ~IpDialConfigController() override;

    static IpDialConfigController *current();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void refreshTableView();
    void uiSwitchClick(int tag, bool on);
    void didSelectRow(int section, int row);

    void pickerBindshowActionSheet(ActionSheet *sheet) override;
    void pickerBindReturnModifyString(const QString &text) override;

    // What the table shows now: one title list per section.
    QList<QStringList> sections() const;
    // The row cells in table order, and the one of (section, row) or nullptr.
    QList<IpDialConfigCell *> cells() const { return m_cells; }
    IpDialConfigCell *cellAt(int section, int row) const;
    // The tip under a lone first section; nullptr while more sections show.
    QLabel *tipLabel() const { return m_tip; }
    PickerBind &pickerBind() { return _pickerBind; }

    static const QString kTip;

private:
    void setTableViewData(const QVariantMap &config);
    void keepOnlyFirstSection();
    void openRegionPicker(const QStringList &preset);
    void onGoBack();

    QList<QStringList> _section2List;
    PickerBind _pickerBind;
    QWidget *m_table = nullptr;
    QVBoxLayout *m_tableLayout = nullptr;
    QList<IpDialConfigCell *> m_cells;
    QList<QPair<int, int>> m_cellIndex;
    QLabel *m_tip = nullptr;
};

// "IpConfig" as these screens change it: an empty dictionary when there is none yet, so the first
// change still lands in a new file.
QVariantMap readIpConfig();
void writeIpConfig(const QVariantMap &config);

// Takes every row and spacer out of a settings list's column before the list is built again.
void emptyRowList(QLayout *layout);
