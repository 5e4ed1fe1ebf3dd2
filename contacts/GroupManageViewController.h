#pragma once

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include "models/ContactInfo.h"
#include "ui/AlertView.h"
#include "ui/KfAlertPrompt.h"
#include "ui/ViewController.h"

class ExtensibleTableView;
class ImageButton;
class ElidingLabel;
class QLabel;
class QPushButton;
class QStandardItemModel;

// What the rows of the group-management list ask of their screen; each button's tag is its group's id.
class GroupManageCellDelegate
{
public:
    virtual ~GroupManageCellDelegate() = default;
    virtual void editButtonClick(QAbstractButton *button) = 0;
    virtual void onSMSClick(QAbstractButton *button) = 0;
    virtual void onManageClick(QAbstractButton *button) = 0;
    // The round delete control of edit mode: it uncovers the row's delete button, or covers it again.
    virtual void deleteControlClick(QAbstractButton *button) = 0;
    // The uncovered delete button: the deletion itself.
    virtual void deleteButtonClick(QAbstractButton *button) = 0;
};

// One group of the management list: "name(count)", and in edit mode the delete control and the
// rename button. A group goes only by its delete button, which the delete control or a swipe to the
// left uncovers: deleting a group rewrites every card of its members.
class GroupManageCell : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 46;

    explicit GroupManageCell(QWidget *parent = nullptr);

    void setUiLableName(const QString &text);
    // Shows or hides the edit-mode controls, which carry the group's id.
    void setEditing(bool editing, int groupId);
    // Uncovers or covers the delete button.
    void setDeleteRevealed(bool revealed);
    bool deleteRevealed() const { return m_revealed; }
    ElidingLabel *_uiLabelName() const { return m_labelName; }
    QPushButton *_uiEditButton() const { return m_editButton; }
    QPushButton *deleteControl() const { return m_deleteControl; }
    QPushButton *deleteButton() const { return m_deleteButton; }
    void setDelegate(GroupManageCellDelegate *delegate) { m_delegate = delegate; }
    GroupManageCellDelegate *delegate() const { return m_delegate; }

signals:
    // A tap on the row outside its buttons.
    void tapped();
    // A drag to the left across a third of the row.
    void swipedLeft();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void layoutControls();

    ElidingLabel *m_labelName = nullptr;
    QPushButton *m_editButton = nullptr;
    QPushButton *m_deleteControl = nullptr;
    QPushButton *m_deleteButton = nullptr;
    GroupManageCellDelegate *m_delegate = nullptr;
    bool m_editing = false;
    bool m_revealed = false;
    qreal m_pressX = 0;
    bool m_swiped = false;
};

// The expanded group row: the banner with the group SMS button and the member-management button.
class GroupManageCellEx : public GroupManageCell
{
    Q_OBJECT
public:
    static constexpr int kExpandedHeight = 92;

    explicit GroupManageCellEx(QWidget *parent = nullptr);

    void setUiLableName(const QString &text, int groupId);
    QWidget *_fuctionBanner() const { return m_banner; }
    // The first sends the SMS, the second opens the member management (their names say otherwise).
    ImageButton *_btnCall() const { return m_btnCall; }
    ImageButton *_btnSMS() const { return m_btnSMS; }

private:
    QWidget *m_banner = nullptr;
    ImageButton *m_btnCall = nullptr;
    ImageButton *m_btnSMS = nullptr;
};

// The group-management screen: every address-book group with its member count; add, rename and delete
// groups; per group, an SMS to its members or the management of its members. Groups are categories
// on the cards, so two groups of one name, or a name of blanks only, cannot exist: adding and renaming
// apply the same name checks. GUI thread only.
class ContactsList;
class GroupManageViewController : public ViewController,
                                  public GroupManageCellDelegate,
                                  public AlertViewDelegate
{
    Q_OBJECT
public:
    static const QString kNoGroupsHint;
    static constexpr int kMaxNameLength = 10;

    explicit GroupManageViewController(QWidget *parent = nullptr);
    ~GroupManageViewController() override;

    // The refusal for a group name ("" when it is accepted): a name another group has, an empty name or
    // one of blanks, a name over ten characters without its blanks. `renamedGroupId` is the group being
    // renamed, which may keep its own name.
    static QString checkGroupName(
        const QString &name, const QList<GroupInfo> &groups, qint32 renamedGroupId = 0);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    void goBack();
    void addGroupInfoClick();
    void editButtonClick(QAbstractButton *button) override;
    void onManageClick(QAbstractButton *button) override;
    void onSMSClick(QAbstractButton *button) override;
    void deleteControlClick(QAbstractButton *button) override;
    void deleteButtonClick(QAbstractButton *button) override;
    // A swipe over the group's row uncovers its delete button.
    void revealDelete(qint32 groupId);
    // The group whose delete button is uncovered, 0 for none.
    qint32 revealedGroupId() const { return m_revealedGroupId; }
    void groupManage(const QString &name);
    void onEditButtonClick();
    void shrinkCurrentCell();
    void refreshTableView();
    // A tap on a row: the expanded row collapses, another expands.
    void didSelectRow(int row);
    // The table's delete of a row.
    void deleteRow(int row);
    void alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex) override;

    bool onEdit() const { return m_onEdit; }
    int editGroupId() const { return m_editGroupId; }
    ExtensibleTableView *_uiTableView() const { return m_tableView; }
    QWidget *rowWidget(int row) const;
    int rowCount() const;
    // The open name prompt (add or rename), or nullptr.
    KfAlertPrompt *namePrompt() const { return m_prompt; }
    QPushButton *addButton() const { return m_addButton; }
    // The book's groups are being read again off the GUI thread; the rows follow when done.
    bool isLoadingGroups() const { return m_loadingGroups; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    // A tap on the screen's empty area (below the rows) covers a revealed delete button again.
    void mousePressEvent(QMouseEvent *event) override;

private:
    enum PromptTag { AddPrompt = 1, RenamePrompt = 2 };
    void showNamePrompt(const QString &content, PromptTag tag);
    void addGroup(const QString &name);
    void renameGroup(const QString &name);
    void updateNoDataState();
    bool refusedName(const QString &name, qint32 renamedGroupId);
    // True when the change was kept for after the groups' read.
    bool afterGroupsRead(std::function<void()> change);
    // Runs work over the book off the GUI thread, then done on this screen; changes asked meanwhile wait.
    void bookWork(std::function<void(ContactsList &)> work, std::function<void()> done);

    ExtensibleTableView *m_tableView = nullptr;
    QStandardItemModel *m_model = nullptr;
    QWidget *m_footer = nullptr;
    QPushButton *m_addButton = nullptr;
    QPointer<KfAlertPrompt> m_prompt;
    QList<GroupInfo> m_groups;
    bool m_onEdit = false;
    int m_editGroupId = 0;
    qint32 m_revealedGroupId = 0;
    bool m_loadingGroups = false;
    QList<std::function<void()>> m_afterRead;
};
