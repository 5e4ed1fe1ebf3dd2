#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "account/LoginBaseViewController.h"
#include "core/CountryCodeTable.h"

class CountryRowsModel;
class CustomSearchBar;
class QListView;
class QModelIndex;
class SectionIndexBar;

// The searchable, lettered list of calling codes a signed-out user picks the country of a number from.
// The choice is answered with (name, code without "00") and the picker leaves the stack. GUI thread only.
class CountryCodeSelectViewController : public LoginBaseViewController
{
    Q_OBJECT
public:
    using Answer = std::function<void(const QString &name, const QString &code)>;
    // The index's first entry: it stands for the search bar, as the list's top.
    static QString indexSearchKey() { return QStringLiteral("\U0001F50D"); }

    explicit CountryCodeSelectViewController(Answer answer);

    // A stored code ("0086") as a dialling code ("86"), and the Chinese name of a stored code ("中国"),
    // as the screens that show a country use them without the picker; both "" for anything else.
    static QString processCountryCode(const QString &countryCode);
    static QString getCountryByCode(const QString &countryCode);

    void viewDidLoad() override;

    // The keys in display order: the search symbol, the letters in order, "#".
    QStringList keyList() const { return _keyList; }
    QList<CountryCodeTable::Entry> rowsForKey(const QString &key) const { return _dataSourceDict.value(key); }
    // The rows matching a search text, in section order; "0086" and "+86" stand for 中国.
    QList<CountryCodeTable::Entry> searchRows(const QString &text) const;

    // What the screen shows and does, for the user and for tests.
    void setSearchText(const QString &text);
    bool isSearching() const;
    // The list (a model of section headers and rows, painted by its delegate) and the letter index.
    QListView *tableView() const { return _tableView; }
    SectionIndexBar *indexView() const { return _indexView; }
    // Touching an index entry: a letter scrolls to its section, the search symbol to the top; "#" has no
    // section and does nothing.
    void selectIndex(const QString &key);
    // Choosing a visible row (section headers are not rows).
    void selectRow(int visibleRow);

    static void insertArrayWithKey(QStringList &keys, const QString &key);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildKeyList(const QStringList &rows);
    void reloadData();
    void layoutViews();

    Answer m_answer;
    QStringList _keyList;
    QHash<QString, QList<CountryCodeTable::Entry>> _dataSourceDict;
    QList<CountryCodeTable::Entry> _searchResult;
    bool m_searching = false;
    void rowClicked(const QModelIndex &index);

    CustomSearchBar *m_searchBar = nullptr;
    QListView *_tableView = nullptr;
    CountryRowsModel *m_model = nullptr;
    SectionIndexBar *_indexView = nullptr;
};
