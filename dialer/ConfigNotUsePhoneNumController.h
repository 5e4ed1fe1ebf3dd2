// The numbers never dialled with an IP-dial prefix ("不使用IP拨号的号码"): added from the address
// book or by hand, deleted row by row.
#pragma once

#include <QAbstractListModel>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QStyledItemDelegate>
#include <QWidget>

#include <memory>
#include <vector>

#include "dialer/ExceptionNumBL.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/KfAlertPrompt2.h"
#include "ui/ViewController.h"

class QListView;

// The excepted numbers as rows: the name (display role) and the number.
class ConfigNotUsePhoneNumModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { NumberRole = Qt::UserRole + 1 };
    explicit ConfigNotUsePhoneNumModel(const std::vector<ConfigNotUsePhoneNumPtr> *data, QObject *parent)
        : QAbstractListModel(parent)
        , m_data(data)
    {
    }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // The rows after the list changed under it.
    void reload();

private:
    const std::vector<ConfigNotUsePhoneNumPtr> *m_data;
};

// One 46-point row as the list paints it: the name, the number, and the delete button while the list is
// being edited. Name and number are shortened with "…" where they do not fit (the number in its middle).
class ConfigNotUsePhoneNumCell : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 46;
    explicit ConfigNotUsePhoneNumCell(const bool *editing, QObject *parent);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Where the delete button of a row in `row` stands (while editing).
    static QRect deleteButtonRect(const QRect &row);

private:
    const bool *m_editing;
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
    QListView *listView() const { return m_table; }
    QWidget *tipView() const { return _uiTipView; }
    bool isEditing() const { return m_editing; }
    bool separatorsShown() const { return !_dataArray.empty(); }
    ActionSheet *sheet() const { return m_sheet; }
    KfAlertPrompt2 *prompt() const { return m_prompt; }

    static const QString kEmptyNumber;
    static const QString kWrongNumber;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addRightButton();
    void setTipView();
    void showPrompt();
    void showMessage(const QString &message);

    std::vector<ConfigNotUsePhoneNumPtr> _dataArray;
    std::unique_ptr<ExceptionNumBL> exbl;
    QListView *m_table = nullptr;
    ConfigNotUsePhoneNumModel *m_model = nullptr;
    QWidget *_uiTipView = nullptr;
    bool m_editing = false;
    QPointer<ActionSheet> m_sheet;
    QPointer<KfAlertPrompt2> m_prompt;
};
