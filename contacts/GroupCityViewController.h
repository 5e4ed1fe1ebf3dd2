#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QStyledItemDelegate>

#include "models/ContactInfo.h"
#include "ui/ViewController.h"

class ContactsView;
class QListView;

// The rows of the city screen: each city with its count, in the order shown.
class GroupCityListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setCities(const QList<CityInfo> &cities);
    const QList<CityInfo> &cities() const { return m_cities; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // Display and accessible text: "city(count)".
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<CityInfo> m_cities;
};

// One row of the city screen, painted: the city with its count, and the arrow; a line under it.
class GroupCityCell : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 46;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The city screen the contacts tab's "城市分组" opens: every city of the contacts' numbers with the
// number of contacts in it, most first. Choosing one filters the contacts tab by that city; leaving
// without a choice gives the tab its previous title back. The counting walks the whole book, so it runs
// on a worker over a copy of the book's persons and the list fills when it is back. GUI thread only.
class GroupCityViewController : public ViewController
{
    Q_OBJECT
public:
    explicit GroupCityViewController(ContactsView *contacts, QWidget *parent = nullptr);

    // Adds every non-empty city of the contacts to the cities seen (in first-seen order), then counts,
    // per city seen, the contacts with a number there (each contact once); a city nobody has any more
    // stays with 0. One pass over the contacts; any thread.
    static QList<CityInfo> cityList(const QList<ContactInfoPtr> &contacts, QStringList &citiesSeen);
    // Most contacts first.
    static void sequenceCityList(QList<CityInfo> &cities);

    QList<CityInfo> cities() const { return m_model ? m_model->cities() : QList<CityInfo> {}; }
    // False until the counts are back from the worker.
    bool isCounted() const { return m_counted; }
    QListView *_uiTableView() const { return m_tableView; }
    GroupCityListModel *model() const { return m_model; }
    void didSelectRow(int row);
    void goBack();

    void viewDidLoad() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void countCities();
    void showCities(const QList<CityInfo> &cities, const QStringList &citiesSeen);

    QPointer<ContactsView> m_contacts;
    GroupCityListModel *m_model = nullptr;
    QListView *m_tableView = nullptr;
    bool m_counted = false;
};
