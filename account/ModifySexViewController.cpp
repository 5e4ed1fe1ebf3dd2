/*
 * Lists the two choices as rows, ticks the current one, and on a tap saves and leaves. viewDidLoad
 * builds the rows and reloadData sets their ticks from m_friendSex; didSelectRow changes that
 * value, hands it to UserBL through commit, refreshes the ticks and pops the screen. The delegate
 * hears of the change in the callback of the update, not at the tap.
 */
#include "account/ModifySexViewController.h"

#include <QLabel>

#include "account/ProfileEditing.h"
#include "account/UserBL.h"
#include "shell/NavigationController.h"
#include "ui/Image.h"
#include "ui/IpDialNumCell.h"
#include "ui/NavigationStack.h"
#include "ui/ParentFrame.h"

ModifySexViewController::ModifySexViewController()
    : ViewController(QStringLiteral("ModifySexViewController"))
{
}

ModifySexViewController::~ModifySexViewController() = default;

void ModifySexViewController::viewDidLoad()
{
    if (!m_userBL)
        m_userBL = std::make_shared<UserBL>();
    setTitle(QStringLiteral("性别"));
    NavigationController::setNavigationLeftButton(this, [this] {
        if (NavigationStack *nav = navigationController())
            nav->popViewController(true);
    });
    addPageBackground(this);
    for (int row = 0; row < m_sectionList.size(); ++row) {
        auto *cell = new IpDialNumCell(this);
        // Rows are stacked without gaps: row 0 starts at y = 15 and row 1 at 15 + 44 = 59.
        cell->setGeometry(0, 15 + 44 * row, 320, 44);
        cell->labelTextValue()->hide();
        cell->icon()->hide();
        cell->labelText()->setText(m_sectionList.at(row));
        cell->imageIcon()->move(287, cell->imageIcon()->y());
        connect(cell, &IpDialNumCell::clicked, this, [this, row] { didSelectRow(row); });
        m_rows.append(cell);
    }
    reloadData();
}

void ModifySexViewController::reloadData()
{
    // Values other than 1 and 2, such as the initial 0, leave chosen empty and no row ticked. Rows
    // are matched by their text, so these strings must equal the entries of m_sectionList.
    const QString chosen = m_friendSex == 1 ? QStringLiteral("男")
        : m_friendSex == 2                  ? QStringLiteral("女")
                                            : QString();
    for (IpDialNumCell *cell : std::as_const(m_rows)) {
        const bool selected = !chosen.isEmpty() && cell->labelText()->text() == chosen;
        cell->imageIcon()->setPixmap(Image::imageNamed(QStringLiteral("more_userinfo_select")));
        cell->imageIcon()->setVisible(selected);
    }
}

void ModifySexViewController::didSelectRow(int row)
{
    // Row order is tied to the stored value here: row 0 gives 1 and row 1 gives 2, so reordering
    // m_sectionList means changing this line too.
    m_friendSex = row == 0 ? 1 : 2;
    commit();
    reloadData();
    if (NavigationStack *nav = navigationController())
        nav->popViewController(true);
}

void ModifySexViewController::commit()
{
    // Copies for the callback, which may run after this screen has been popped.
    const UserinfoDelegateRef delegate = m_delegate;
    const QPointer<QWidget> host = window();
    const int sex = m_friendSex;
    m_userBL->updateUserSex(sex, ProfileEditing::answerTo(host, [delegate, sex] {
        if (delegate)
            delegate->modifySex(sex);
    }));
}
