/*
 * Shows a list of cities with the number of contacts in each. viewDidLoad builds the view and its
 * model, then countCities counts on a worker and posts the result to showCities, which merges new
 * cities into the contacts view's own list and resets the model. A tap reaches didSelectRow, which
 * hands over the city's name and then leaves through goBack, the same way out as leaving without a
 * choice. The contacts view is held by a guarded pointer, so its uses check it first.
 */
#include "contacts/GroupCityViewController.h"

#include <QListView>
#include <QPainter>
#include <QResizeEvent>
#include <QSet>

#include "contacts/ContactsList.h"
#include "contacts/ContactsView.h"
#include "shell/NavigationController.h"
#include "platform/Dispatch.h"
#include "ui/ElidingLabel.h"
#include "ui/Image.h"
#include "ui/NavigationStack.h"
#include "ui/TapGate.h"

namespace {

// A city "A" with 12 contacts gives "A(12)".
QString rowText(const CityInfo &city)
{
    return QStringLiteral("%1(%2)").arg(city.cityName).arg(city.cityCount);
}

} // namespace

void GroupCityListModel::setCities(const QList<CityInfo> &cities)
{
    // The reset tells the attached view that its old indexes and row count no longer hold;
    // assigning the list alone would leave it showing stale rows.
    beginResetModel();
    m_cities = cities;
    endResetModel();
}

int GroupCityListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_cities.size());
}

QVariant GroupCityListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_cities.size())
        return {};
    // GroupCityCell paints the display text itself, so the same text is offered to accessibility
    // tools too.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return rowText(m_cities.at(index.row()));
    return {};
}

void GroupCityCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Font and pen are changed below; without save and restore they would carry over to whatever
    // the view paints next.
    painter->save();
    const QRect r = option.rect;
    const QPixmap pressed = (option.state & QStyle::State_Selected)
        ? Image::imageNamed(QStringLiteral("public_cell_select_no_corner.png"))
        : QPixmap();
    if (pressed.isNull())
        painter->fillRect(r, Qt::white);
    else
        painter->drawPixmap(r, pressed);
    // bottom() is top + height - 1, so for a 46 high row at 0 the line lies at 45, still inside
    // the row.
    painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), QColor::fromRgbF(0.8235, 0.8235, 0.8235));
    QFont font = option.font;
    font.setPixelSize(16);
    painter->setFont(font);
    painter->setPen(Qt::black);
    // The city names come from the numbers' attribution: plain text, cut to the label's width.
    const QRect textRect(r.left() + 15, r.top(), 250, kRowHeight);
    elided::draw(painter, textRect, index.data().toString());
    const QPixmap arrow = Image::imageNamed(QStringLiteral("contact_user_arrow_icon.png"));
    if (!arrow.isNull())
        painter->drawPixmap(QRect(r.left() + 290, r.top() + 16, 8, 14), arrow);
    painter->restore();
}

QSize GroupCityCell::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width() > 0 ? option.rect.width() : 320, kRowHeight);
}

GroupCityViewController::GroupCityViewController(ContactsView *contacts, QWidget *parent)
    : ViewController(QStringLiteral("GroupCityViewController"), parent)
    , m_contacts(contacts)
{
}

// The set answers lookups while citiesSeen keeps the order. With "A" already seen and two contacts
// in {B, B} and {B, C}, citiesSeen becomes A, B, C and the result is B 2, C 1, A 0.
QList<CityInfo> GroupCityViewController::cityList(
    const QList<ContactInfoPtr> &contacts, QStringList &citiesSeen)
{
    QSet<QString> seen(citiesSeen.cbegin(), citiesSeen.cend());
    QHash<QString, int> counts;
    QStringList own;
    for (const ContactInfoPtr &contact : contacts) {
        own.clear();
        for (const QString &city : contact->numCity()) {
            if (city.isEmpty())
                continue;
            if (!seen.contains(city)) {
                seen.insert(city);
                citiesSeen.append(city);
            }
            // Two numbers in one city count the contact once there.
            if (!own.contains(city))
                own.append(city);
        }
        for (const QString &city : std::as_const(own))
            ++counts[city];
    }
    QList<CityInfo> cities;
    cities.reserve(citiesSeen.size());
    for (const QString &city : std::as_const(citiesSeen)) {
        // The caller's list may hold an empty entry, which is left out here. A city without a
        // count gets 0 from value().
        if (!city.isEmpty())
            cities.append(CityInfo { counts.value(city), city });
    }
    sequenceCityList(cities);
    return cities;
}

// After pass i the first i + 1 entries are in falling order. With A 1, B 1, C 2 the last pass
// swaps C with A and gives C 2, B 1, A 1, so the tied A and B change places.
void GroupCityViewController::sequenceCityList(QList<CityInfo> &cities)
{
    // The order the screen has always shown (ties do not keep their first-seen order); quadratic in
    // the cities, which are a few hundred at most, and run with the counting off the GUI thread.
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

    m_model = new GroupCityListModel(this);
    m_tableView = new QListView(this);
    m_tableView->setObjectName(QStringLiteral("groupCityTable"));
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Lets the view measure one row for all, which holds because sizeHint gives every row the same
    // height.
    m_tableView->setUniformItemSizes(true);
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableView->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    m_tableView->viewport()->setAutoFillBackground(false);
    m_tableView->setModel(m_model);
    m_tableView->setItemDelegate(new GroupCityCell(m_tableView));
    TapGate::guard(m_tableView);
    // After the click: the choice closes this screen.
    connect(m_tableView, &QListView::clicked, this,
        [this](const QModelIndex &index) { didSelectRow(index.row()); }, Qt::QueuedConnection);
    m_tableView->setGeometry(rect());
    countCities();
}

// The known cities are copied here, before the dispatch, so that the worker never touches the
// contacts view. On the worker only this copy and the static cityList are used.
void GroupCityViewController::countCities()
{
    const QStringList seen = m_contacts ? m_contacts->cityDictonary() : QStringList();
    const QPointer<QObject> self = this;
    platform::dispatch_global_async([this, self, seen] {
        ContactsList *book = ContactsList::current();
        QStringList citiesSeen = seen;
        const QList<CityInfo> cities
            = cityList(book ? book->allContacts() : QList<ContactInfoPtr> {}, citiesSeen);
        platform::dispatch_main_async(self, [this, cities, citiesSeen] { showCities(cities, citiesSeen); });
    });
}

void GroupCityViewController::showCities(const QList<CityInfo> &cities, const QStringList &citiesSeen)
{
    if (m_contacts) {
        // Only ever added to, in first-seen order; another screen may have added meanwhile.
        QStringList &dictionary = m_contacts->cityDictonary();
        // If the contacts view held A at the start, the worker returns A, B, C and C was added
        // meanwhile, only B is appended, giving A, C, B.
        const QSet<QString> known(dictionary.cbegin(), dictionary.cend());
        for (const QString &city : citiesSeen) {
            if (!known.contains(city))
                dictionary.append(city);
        }
    }
    m_model->setCities(cities);
    m_counted = true;
}

void GroupCityViewController::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    // A resize can come before viewDidLoad has made the table.
    if (m_tableView)
        m_tableView->setGeometry(rect());
}

void GroupCityViewController::didSelectRow(int row)
{
    // Without a model this is an empty list, so any row is refused below.
    const QList<CityInfo> shown = cities();
    if (row < 0 || row >= shown.size())
        return;
    if (m_contacts)
        m_contacts->setContactsCityStr(shown.at(row).cityName);
    goBack();
}

void GroupCityViewController::goBack()
{
    if (m_contacts)
        m_contacts->setCurrentTitle();
    // Pops only while this screen is on top; a second call after the pop would otherwise take away
    // another screen.
    if (navigationController() && navigationController()->topViewController() == this)
        navigationController()->popViewController(true);
}
