#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "contacts/GroupRowList.h"
#include "models/ContactInfo.h"
#include "ui/ViewController.h"

class ContactsView;

// One row of the city screen: the city with its count, and the arrow.
class GroupCityCell : public GroupLabelCell
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 46;

    explicit GroupCityCell(QWidget *parent = nullptr);
};

// The city screen the contacts tab's "城市分组" opens: every city of the contacts' numbers with the
// number of contacts in it, most first. Choosing one filters the contacts tab by that city; leaving
// without a choice gives the tab its previous title back. GUI thread only.
class GroupCityViewController : public ViewController
{
    Q_OBJECT
public:
    explicit GroupCityViewController(ContactsView *contacts, QWidget *parent = nullptr);

    // Adds every non-empty city of the contacts to the cities seen (in first-seen order), then counts,
    // per city seen, the contacts with a number there (each contact once); a city nobody has any more
    // stays with 0.
    static QList<CityInfo> cityList(const QList<ContactInfoPtr> &contacts, QStringList &citiesSeen);
    // Most contacts first.
    static void sequenceCityList(QList<CityInfo> &cities);

    QList<CityInfo> cities() const { return m_cities; }
    GroupRowList *_uiTableView() const { return m_tableView; }
    void didSelectRow(int row);
    void goBack();

    void viewDidLoad() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<ContactsView> m_contacts;
    QList<CityInfo> m_cities;
    GroupRowList *m_tableView = nullptr;
};
