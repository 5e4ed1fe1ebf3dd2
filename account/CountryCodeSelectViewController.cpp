#include "account/CountryCodeSelectViewController.h"

#include "core/CountryCodeTable.h"

#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QListWidgetItem>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>

#include "core/CommonHelpers.h"
#include "shell/NavigationController.h"
#include "ui/AttributedString.h"
#include "ui/CustomSearchBar.h"
#include "ui/Image.h"
#include "ui/NavigationStack.h"

namespace {

constexpr int kSearchBarHeight = 44;
constexpr int kHeaderHeight = 26;
constexpr int kIndexWidth = 20;
constexpr int kRoleKey = Qt::UserRole + 1;

QString sectionKey(const QString &name)
{
    const char letter = pinyin_first_letter_or_hash(name.isEmpty() ? u'#' : name.at(0).unicode());
    return QString(QChar(letter)).toUpper();
}

} // namespace

QString CountryCodeSelectViewController::processCountryCode(const QString &countryCode)
{
    return CountryCodeTable::processCountryCode(countryCode);
}

QString CountryCodeSelectViewController::getCountryByCode(const QString &countryCode)
{
    return CountryCodeTable::countryByCode(countryCode);
}

CountryCodeSelectViewController::CountryCodeSelectViewController(Answer answer)
    : LoginBaseViewController(QStringLiteral("CountryCodeSelectViewController"))
    , m_answer(std::move(answer))
{
}

void CountryCodeSelectViewController::viewDidLoad()
{
    LoginBaseViewController::viewDidLoad();
    setTitle(QStringLiteral("国家和地区"));
    // The base's confirm button has nothing to confirm here.
    for (const auto &item : navigationItem().rightItems)
        delete item.data();
    navigationItem().rightItems.clear();

    buildKeyList(CountryCodeTable::rows());

    m_searchBar = new CustomSearchBar(this);
    m_searchBar->setPlaceholderText(QStringLiteral("输入国家码或地区名"));
    connect(m_searchBar, &QLineEdit::textChanged, this, [this](const QString &text) { setSearchText(text); });

    _tableView = new QListWidget(this);
    _tableView->setStyleSheet(QStringLiteral("QListWidget { background: white; border: none; }"));
    _tableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The index column stands where a scroll bar would.
    _tableView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(_tableView, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const int row = m_rowItems.indexOf(item);
        if (row >= 0)
            selectRow(row);
    });

    _indexView = new QListWidget(this);
    _indexView->setStyleSheet(QStringLiteral(
        "QListWidget { background: transparent; border: none; color: #999999; font-size: 11px; }"
        "QListWidget::item { padding: 0px; }"));
    _indexView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _indexView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _indexView->setIconSize(QSize(12, 12));
    for (const QString &key : _keyList) {
        // The search entry is drawn as the search bar's magnifier; the fonts have no such glyph.
        auto *item = new QListWidgetItem(key == indexSearchKey() ? QString() : key, _indexView);
        if (key == indexSearchKey())
            item->setIcon(QIcon(Image::imageNamed(QStringLiteral("public_search_search_icon.png"))));
        item->setTextAlignment(Qt::AlignCenter);
        item->setData(kRoleKey, key);
    }
    connect(_indexView, &QListWidget::itemClicked, this,
        [this](QListWidgetItem *item) { selectIndex(item->data(kRoleKey).toString()); });

    reloadData();
    layoutViews();
}

void CountryCodeSelectViewController::insertArrayWithKey(QStringList &keys, const QString &key)
{
    for (qsizetype i = keys.size() - 1; i >= 0; --i) {
        if (key.compare(keys.at(i), Qt::CaseInsensitive) > 0) {
            keys.insert(i + 1, key);
            return;
        }
    }
    keys.prepend(key);
}

void CountryCodeSelectViewController::buildKeyList(const QStringList &rows)
{
    _keyList.clear();
    _dataSourceDict.clear();
    for (const QString &row : rows) {
        const CountryCodeTable::Entry entry = CountryCodeTable::parseRow(row);
        const QString key = sectionKey(entry.name);
        auto it = _dataSourceDict.find(key);
        if (it != _dataSourceDict.end()) {
            it->append(entry);
        } else {
            _dataSourceDict.insert(key, { entry });
            insertArrayWithKey(_keyList, key);
        }
    }
    _keyList.prepend(indexSearchKey());
    _keyList.append(QStringLiteral("#"));
}

QList<CountryCodeTable::Entry> CountryCodeSelectViewController::searchRows(const QString &typed) const
{
    QString text = typed;
    if (text == u"0086" || text == u"+86")
        text = QStringLiteral("中国");
    QList<CountryCodeTable::Entry> result;
    if (text.isEmpty())
        return result;
    for (const QString &key : _keyList) {
        for (const auto &entry : _dataSourceDict.value(key)) {
            if (entry.name.contains(text, Qt::CaseInsensitive)
                || entry.code.contains(text, Qt::CaseInsensitive))
                result.append(entry);
        }
    }
    return result;
}

bool CountryCodeSelectViewController::isSearching() const
{
    return m_searching;
}

void CountryCodeSelectViewController::setSearchText(const QString &text)
{
    if (m_searchBar && m_searchBar->text() != text) {
        m_searchBar->setText(text); // comes back through textChanged
        return;
    }
    m_searching = !text.isEmpty();
    _searchResult = searchRows(text);
    reloadData();
}

void CountryCodeSelectViewController::reloadData()
{
    if (!_tableView)
        return;
    _tableView->clear();
    m_rowItems.clear();
    m_rowEntries.clear();
    const auto addRow = [this](const CountryCodeTable::Entry &entry, bool first) {
        auto *item = new QListWidgetItem(_tableView);
        item->setText(entry.name);
        item->setFont(systemFont(17));
        item->setSizeHint(QSize(0, first ? 50 : 44));
        auto *code = new QLabel(entry.code);
        code->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        code->setContentsMargins(0, 0, kIndexWidth + 8, 0);
        code->setFont(tipLabelFont);
        code->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(tipColor.name()));
        code->setAttribute(Qt::WA_TransparentForMouseEvents);
        _tableView->setItemWidget(item, code);
        m_rowItems.append(item);
        m_rowEntries.append(entry);
    };
    if (m_searching) {
        for (qsizetype i = 0; i < _searchResult.size(); ++i)
            addRow(_searchResult.at(i), i == 0);
    } else {
        for (const QString &key : _keyList) {
            const auto rows = _dataSourceDict.value(key);
            if (rows.isEmpty())
                continue;
            auto *header = new QListWidgetItem(QStringLiteral("  ") + key, _tableView);
            header->setFlags(Qt::NoItemFlags);
            header->setData(kRoleKey, key);
            header->setSizeHint(QSize(0, kHeaderHeight));
            header->setFont(systemFont(16));
            header->setForeground(QColor::fromRgbF(0.4, 0.4, 0.4));
            header->setBackground(QColor(0xee, 0xee, 0xee));
            for (qsizetype i = 0; i < rows.size(); ++i)
                addRow(rows.at(i), i == 0);
        }
    }
    if (_indexView)
        _indexView->setVisible(!m_searching);
}

void CountryCodeSelectViewController::selectIndex(const QString &key)
{
    if (!_tableView || m_searching)
        return;
    if (key == indexSearchKey()) {
        _tableView->scrollToTop();
        return;
    }
    for (int i = 0; i < _tableView->count(); ++i) {
        QListWidgetItem *item = _tableView->item(i);
        if (item->flags() == Qt::NoItemFlags && item->data(kRoleKey).toString() == key) {
            _tableView->scrollToItem(item, QAbstractItemView::PositionAtTop);
            return;
        }
    }
    // "#" and any key without rows: nothing stands behind it.
}

void CountryCodeSelectViewController::selectRow(int visibleRow)
{
    if (visibleRow < 0 || visibleRow >= m_rowEntries.size())
        return;
    const CountryCodeTable::Entry entry = m_rowEntries.at(visibleRow);
    if (m_answer)
        m_answer(entry.name, entry.code);
    if (auto *nav = navigationController())
        nav->popViewController(true);
}

void CountryCodeSelectViewController::layoutViews()
{
    if (!_tableView)
        return;
    m_searchBar->setGeometry(0, 0, width(), kSearchBarHeight);
    _tableView->setGeometry(0, kSearchBarHeight, width(), height() - kSearchBarHeight);
    _indexView->setGeometry(
        width() - kIndexWidth, kSearchBarHeight, kIndexWidth, height() - kSearchBarHeight);
    // Every entry fits the column, as an index does.
    const int entryHeight = qMax(1, (height() - kSearchBarHeight) / qMax(1, _indexView->count()));
    for (int i = 0; i < _indexView->count(); ++i)
        _indexView->item(i)->setSizeHint(QSize(kIndexWidth, qMin(entryHeight, 18)));
    _indexView->raise();
}

void CountryCodeSelectViewController::resizeEvent(QResizeEvent *event)
{
    LoginBaseViewController::resizeEvent(event);
    layoutViews();
}
