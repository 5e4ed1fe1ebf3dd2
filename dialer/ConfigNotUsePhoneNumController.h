// The numbers never dialled with an IP-dial prefix ("不使用IP拨号的号码"): added from the address
// book or by hand, deleted row by row.
#pragma once

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

#include "dialer/ExceptionNumBL.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/ElidingLabel.h"
#include "ui/ViewController.h"

class QVBoxLayout;
#include "ui/KfAlertPrompt2.h"

// One 46-point row: the name, the number, and the delete button while the list is being edited.
class ConfigNotUsePhoneNumCell : public QWidget
{
    Q_OBJECT
public:
    explicit ConfigNotUsePhoneNumCell(QWidget *parent = nullptr);

    // The excepted person's name and number, shortened with "…" where they do not fit the row.
    ElidingLabel *labelTextName;
    ElidingLabel *labelTextValue;
    QPushButton *deleteButton;
};

// GUI thread only, like every screen.
class ConfigNotUsePhoneNumController : public ViewController,
                                       public ActionSheetDelegate,
                                       public AlertViewDelegate
{
    Q_OBJECT
public:
    ConfigNotUsePhoneNumController();
    ~ConfigNotUsePhoneNumController() override;

    static ConfigNotUsePhoneNumController *current();

    void viewDidLoad() override;
    // Adds one number unless the list holds exactly this text already; the caller reloads.
    void setConfigNotUsePhoneNum(const QString &name, const QString &phone);
    void refReshTableView();
    void setData();
    void onEditUsePhoneNum();
    void onEdit();
    // The delete of a row in editing mode.
    void commitDelete(int row);
    void onGoBack();

    void actionSheetDidDismissWithButtonIndex(ActionSheet *sheet, int buttonIndex) override;
    void alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex) override;

    const std::vector<ConfigNotUsePhoneNumPtr> &dataArray() const { return _dataArray; }
    QList<ConfigNotUsePhoneNumCell *> rows() const { return m_rows; }
    QWidget *tipView() const { return _uiTipView; }
    bool isEditing() const { return m_editing; }
    bool separatorsShown() const { return !_dataArray.empty(); }
    ActionSheet *sheet() const { return m_sheet; }
    KfAlertPrompt2 *prompt() const { return m_prompt; }

    static const QString kEmptyNumber;
    static const QString kWrongNumber;

private:
    void addRightButton();
    void setTipView();
    void showPrompt();
    void showMessage(const QString &message);

    std::vector<ConfigNotUsePhoneNumPtr> _dataArray;
    std::unique_ptr<ExceptionNumBL> exbl;
    QWidget *m_table = nullptr;
    QVBoxLayout *m_tableLayout = nullptr;
    QList<ConfigNotUsePhoneNumCell *> m_rows;
    QWidget *_uiTipView = nullptr;
    bool m_editing = false;
    QPointer<ActionSheet> m_sheet;
    QPointer<KfAlertPrompt2> m_prompt;
};
