#include "contacts/GroupCityViewController.h"

#include <QLabel>
#include <QResizeEvent>
#include <QSet>

#include "contacts/ContactsList.h"
#include "contacts/ContactsView.h"
#include "contacts/GroupRowList.h"
#include "shell/NavigationController.h"
#include "ui/Image.h"
#include "ui/NavigationStack.h"

GroupCityCell::GroupCityCell(QWidget *parent)
    : GroupLabelCell(kRowHeight, 0, parent)
{
    imageIcon()->setGeometry(290, 16, 8, 14);
    imageIcon()->setPixmap(Image::imageNamed(QStringLiteral("contact_user_arrow_icon.png")));
}

GroupCityViewController::GroupCityViewController(ContactsView *contacts, QWidget *parent)
    : ViewController(QStringLiteral("GroupCityViewController"), parent)
    , m_contacts(contacts)
{
}

QList<CityInfo> GroupCityViewController::cityList(
    const QList<ContactInfoPtr> &contacts, QStringList &citiesSeen)
{
    QHash<QString, int> counts;
    for (const ContactInfoPtr &contact : contacts) {
        QSet<QString> own;
        for (const QString &city : contact->numCity()) {
            if (city.isEmpty())
                continue;
            if (!citiesSeen.contains(city))
                citiesSeen.append(city);
            own.insert(city);
        }
        // Two numbers in one city count the contact once there.
        for (const QString &city : std::as_const(own))
            ++counts[city];
    }
    QList<CityInfo> cities;
    for (const QString &city : std::as_const(citiesSeen)) {
        if (!city.isEmpty())
            cities.append(CityInfo { counts.value(city), city });
    }
    sequenceCityList(cities);
    return cities;
}

void GroupCityViewController::sequenceCityList(QList<CityInfo> &cities)
{
    for (qsizetype i = 1; i < cities.size(); ++i) {
        for (qsizetype j = 0; j < i; ++j) {
            if (cities.at(j).cityCount < cities.at(i).cityCount)
                cities.swapItemsAt(i, j);
        }
    }
}

void GroupCityViewController::viewDidLoad()
{
    setTitle(QStringLiteral("城市选择"));
    NavigationController::setNavigationLeftButton(this, [this] { goBack(); });
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("GroupCityViewController { background: #f4f3ef; }"));
    ContactsList *book = ContactsList::current();
    QStringList scratch;
    QStringList &seen = m_contacts ? m_contacts->cityDictonary() : scratch;
    m_cities = cityList(book ? book->allContacts() : QList<ContactInfoPtr> {}, seen);

    m_tableView = new GroupRowList(this);
    QList<QWidget *> rows;
    for (const CityInfo &city : std::as_const(m_cities)) {
        auto *cell = new GroupCityCell;
        cell->labelText()->setText(QStringLiteral("%1(%2)").arg(city.cityName).arg(city.cityCount));
        NavigationController::setCellSelectedBackgroundView(cell, 1);
        rows.append(cell);
    }
    m_tableView->setRows(rows);
    connect(m_tableView, &GroupRowList::rowTapped, this, &GroupCityViewController::didSelectRow);
    m_tableView->setGeometry(rect());
}

void GroupCityViewController::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    if (m_tableView)
        m_tableView->setGeometry(rect());
}

void GroupCityViewController::didSelectRow(int row)
{
    if (row < 0 || row >= m_cities.size())
        return;
    if (m_contacts)
        m_contacts->setContactsCityStr(m_cities.at(row).cityName);
    goBack();
}

void GroupCityViewController::goBack()
{
    if (m_contacts)
        m_contacts->setCurrentTitle();
    if (navigationController() && navigationController()->topViewController() == this)
        navigationController()->popViewController(true);
}
