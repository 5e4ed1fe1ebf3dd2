/*
 * Shows the calling codes as a lettered list with a search field and a letter index, and hands the
 * chosen entry to a callback. The table's rows are grouped by first letter once, when the view
 * loads; after that each change of the search text recomputes the matches, and reloadData flattens
 * either the groups or the matches into rows for the model. A click travels back through the
 * model's own numbering of the countries, in which headers have no place. The views do not exist
 * before viewDidLoad, so reloading, layout and index jumps return early until then.
 */
#include "account/CountryCodeSelectViewController.h"

#include "core/CountryCodeTable.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include "core/CommonHelpers.h"
#include "shell/NavigationController.h"
#include "ui/AttributedString.h"
#include "ui/CustomSearchBar.h"
#include "ui/ElidingLabel.h"
#include "ui/Image.h"
#include "ui/NavigationStack.h"
#include "ui/PickerList.h"
#include "ui/SearchLetterIndex.h"
#include "ui/StretchableImage.h"

namespace {

constexpr int kSearchBarHeight = 44;
constexpr int kSectionHeaderHeight = 26;
constexpr int kFirstCountryRowHeight = 50;
constexpr int kCountryRowHeight = 44;
constexpr int kIndexWidth = SectionIndexBar::kWidth;
// The code stands in a 40-point accessory at the row's right, clear of the index column.
constexpr int kCodeWidth = 40;
// Eight points stay free between the code and the index column.
constexpr int kCodeRightMargin = kIndexWidth + 8;

// Files a name under its first UTF-16 unit alone, so 中国 goes by 中. An empty name is looked up as
// "#", since at(0) needs at least one character. The upper case gives both cases of a letter the
// same section.
QString sectionKey(const QString &name)
{
    const char letter = pinyin_first_letter_or_hash(name.isEmpty() ? u'#' : name.at(0).unicode());
    return QString(QChar(letter)).toUpper();
}

} // namespace

// The list's rows: a section's header, then its countries; while searching the matches alone. Holds
// plain values, so a keystroke costs a reset of the model and a paint of the rows in view, however many
// rows the list has.
class CountryRowsModel : public QAbstractListModel
{
public:
    // A row is a header exactly when its header text is set, so a country must leave it empty. On
    // a header, choice stays -1, which selectRow refuses; firstOfSection only affects the row's
    // height.
    struct Row
    {
        QString header; // the section key of a header row; empty for a country
        CountryCodeTable::Entry entry;
        bool firstOfSection = false;
        int choice = -1; // the country's place among the rows a user can choose
    };

    using QAbstractListModel::QAbstractListModel;

    // Replaces the rows within one model reset and numbers the countries on the way. Header A, two
    // countries, header B and one country get the choices -1, 0, 1, -1, 2, and m_choices then
    // holds the three countries in that order.
    void setRows(QList<Row> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        m_choices.clear();
        for (Row &row : m_rows) {
            if (row.header.isEmpty()) {
                row.choice = int(m_choices.size());
                m_choices.append(row.entry);
            }
        }
        endResetModel();
    }
    const Row &row(int i) const { return m_rows.at(i); }
    const QList<CountryCodeTable::Entry> &choices() const { return m_choices; }
    // Searches from the top and gives -1 when no header has this key, as during a search, when the
    // rows hold no headers. The key must not be empty: a country's header is empty too and would
    // match.
    int rowOfHeader(const QString &key) const
    {
        for (qsizetype i = 0; i < m_rows.size(); ++i) {
            if (m_rows.at(i).header == key)
                return int(i);
        }
        return -1;
    }

    // The list is flat, so a valid parent, meaning one of its own rows, has no children.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        const Row &r = m_rows.at(index.row());
        if (role == Qt::DisplayRole)
            return r.header.isEmpty() ? r.entry.name : r.header;
        // Gives the code in full, such as "+86", even where the painted one had to be elided.
        if (role == Qt::ToolTipRole && r.header.isEmpty())
            return QStringLiteral("+") + r.entry.code;
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // Headers get no flags at all, so they can be neither selected nor made current.
        if (!index.isValid() || index.row() >= m_rows.size() || !m_rows.at(index.row()).header.isEmpty())
            return Qt::NoItemFlags;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }

private:
    QList<Row> m_rows;
    QList<CountryCodeTable::Entry> m_choices;
};

namespace {

// Paints a header (its letter on the section strip) or a country (its name, its code at the right,
// a separator line), laid out from the row's width and elided where a text does not fit.
class CountryRowDelegate : public QStyledItemDelegate
{
public:
    // Fonts and header picture are prepared once here and not at each paint. The model is borrowed
    // and must live as long as the delegate paints; viewDidLoad gives both the same parent.
    CountryRowDelegate(const CountryRowsModel *model, const QFont &codeFont, const QColor &codeColor, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_model(model)
        , m_nameFont(systemFont(17))
        , m_headerFont(systemFont(16))
        , m_codeFont(codeFont)
        , m_codeColor(codeColor)
        , m_headerPicture(Image::imageNamed(QStringLiteral("contact_list_sec_view_bg.png")))
    {
    }

    // A header is 26 high, the country right below it 50, any further one 44. The first match of a
    // search is 50 high as well, because reloadData marks it as the first of its section.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto &row = m_model->row(index.row());
        const int height = !row.header.isEmpty() ? kSectionHeaderHeight : row.firstOfSection ? kFirstCountryRowHeight : kCountryRowHeight;
        return QSize(option.rect.width(), height);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto &row = m_model->row(index.row());
        const QRect r = option.rect;
        painter->save();
        if (!row.header.isEmpty()) {
            // Without the picture the strip is a flat grey. The picture starts one point above the
            // row and so covers the lower edge of the row before it.
            if (m_headerPicture.isNull())
                painter->fillRect(r, QColor(0xee, 0xee, 0xee));
            else
                StretchableImage::draw(*painter, r.adjusted(0, -1, 0, 0), m_headerPicture);
            painter->setFont(m_headerFont);
            painter->setPen(QColor::fromRgbF(0.4f, 0.4f, 0.4f));
            const QRect text = r.adjusted(10, 0, -kCodeRightMargin, 0);
            elided::draw(painter, text, row.header);
            painter->restore();
            return;
        }
        // QRect::right() is one less than the true edge, hence the + 1. The name below keeps clear
        // of the code by the index margin, the code's 40 points and 4 more.
        const QRect code(r.right() + 1 - kCodeRightMargin - kCodeWidth, r.top(), kCodeWidth, r.height());
        pickerrow::paintText(painter, r, row.entry.name, m_nameFont, Qt::black, 15, kCodeRightMargin + kCodeWidth + 4);
        painter->setFont(m_codeFont);
        painter->setPen(m_codeColor);
        elided::draw(painter, code, row.entry.code, Qt::AlignCenter);
        pickerrow::paintSeparator(painter, r, QColor(0xd8, 0xd8, 0xd8));
        painter->restore();
    }

private:
    const CountryRowsModel *m_model;
    QFont m_nameFont;
    QFont m_headerFont;
    QFont m_codeFont;
    QColor m_codeColor;
    QPixmap m_headerPicture;
};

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
    // The entries point to the buttons just deleted, so they leave the list in the same step.
    navigationItem().rightItems.clear();

    // Runs before the views are made, as reloadData and the index handler both read _keyList.
    buildKeyList(CountryCodeTable::rows());

    m_searchBar = new CustomSearchBar(this);
    m_searchBar->setPlaceholderText(QStringLiteral("输入国家码或地区名"));
    connect(m_searchBar, &QLineEdit::textChanged, this, [this](const QString &text) { setSearchText(text); });

    _tableView = new PickerListView(this);
    _tableView->setObjectName(QStringLiteral("countryList"));
    _tableView->setStyleSheet(QStringLiteral("QListView { background: white; }"));
    // The index column stands where a scroll bar would.
    _tableView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_model = new CountryRowsModel(_tableView);
    _tableView->setModel(m_model);
    // QListView takes ownership of neither its model nor its delegate, so both get the view as
    // parent and are deleted with it.
    _tableView->setItemDelegate(new CountryRowDelegate(m_model, tipLabelFont, tipColor, _tableView));
    connect(_tableView, &QListView::clicked, this, &CountryCodeSelectViewController::rowClicked);

    _indexView = new SectionIndexBar(this);
    _indexView->setObjectName(QStringLiteral("countryIndex"));
    // The bar reports a position in its titles. reloadData builds these from _keyList entry by
    // entry, so position i is key i.
    connect(_indexView, &SectionIndexBar::titleTouched, this, [this](int index) {
        if (index >= 0 && index < _keyList.size())
            selectIndex(_keyList.at(index));
    });

    // Comes after the index view is made, so that the first reload also sets its titles.
    reloadData();
    layoutViews();
}

// Walks from the end and inserts behind the first smaller key, ignoring case: D put into A, C, F
// passes F, stops at C and gives A, C, D, F. A key smaller than all others, or the first of an
// empty list, goes to the front. An equal key is not refused, so the caller passes a key only when
// it is new.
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

// Within a section the countries keep the order of the table; only the keys are sorted, each one
// inserted when its first country turns up.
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
    // The two fixed entries are added after the loop, so that the sorted insertion compares
    // letters only with letters.
    _keyList.prepend(indexSearchKey());
    _keyList.append(QStringLiteral("#"));
}

QList<CountryCodeTable::Entry> CountryCodeSelectViewController::searchRows(const QString &typed) const
{
    QString text = typed;
    // Entries hold the code as "86", so neither form would match as typed. Only the whole text is
    // replaced; a plain "86" is compared as part of a code and so would also match "886".
    if (text == u"0086" || text == u"+86")
        text = QStringLiteral("中国");
    QList<CountryCodeTable::Entry> result;
    if (text.isEmpty())
        return result;
    // Going through the keys and not the hash gives the matches in section order. The search
    // symbol has no entry, so value() yields an empty list there.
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

// A text that differs from the field's is written to the field first, whose textChanged calls this
// method again with the two now equal. That second call does the work, and the return keeps it
// from being done twice.
void CountryCodeSelectViewController::setSearchText(const QString &text)
{
    if (m_searchBar && m_searchBar->text() != text) {
        m_searchBar->setText(text); // comes back through textChanged
        return;
    }
    // The flag and not the result decides the mode, so a text without matches shows an empty list
    // and not the full one.
    m_searching = !text.isEmpty();
    _searchResult = searchRows(text);
    reloadData();
}

// Builds the flat rows for the current mode. A section A with two countries becomes its header, a
// country marked as first and an unmarked one; a search gives countries only.
void CountryCodeSelectViewController::reloadData()
{
    if (!m_model)
        return;
    QList<CountryRowsModel::Row> rows;
    if (m_searching) {
        for (qsizetype i = 0; i < _searchResult.size(); ++i)
            rows.append({ QString(), _searchResult.at(i), i == 0 });
    } else {
        for (const QString &key : std::as_const(_keyList)) {
            const auto entries = _dataSourceDict.value(key);
            // Passes over the search symbol, so that no header stands without countries below it.
            if (entries.isEmpty())
                continue;
            rows.append({ key, {}, false });
            for (qsizetype i = 0; i < entries.size(); ++i)
                rows.append({ QString(), entries.at(i), i == 0 });
        }
    }
    m_model->setRows(std::move(rows));
    if (_indexView) {
        // The search symbol is drawn as the search bar's magnifier; the fonts have no such glyph.
        QStringList titles = _keyList;
        if (!titles.isEmpty() && titles.first() == indexSearchKey())
            titles.first() = SearchLetterIndex::kSearchSymbol;
        // Search rows have no sections to jump to, so the index loses its titles meanwhile.
        _indexView->setTitles(m_searching ? QStringList() : titles);
    }
}

void CountryCodeSelectViewController::selectIndex(const QString &key)
{
    if (!_tableView || m_searching)
        return;
    if (key == indexSearchKey()) {
        _tableView->scrollToTop();
        return;
    }
    // "#" and any key without rows: nothing stands behind it.
    const int header = m_model->rowOfHeader(key);
    if (header >= 0)
        _tableView->scrollTo(m_model->index(header), QAbstractItemView::PositionAtTop);
}

// Turns a model row, where headers count, into a place among the countries. A header gives -1 and
// nothing is chosen.
void CountryCodeSelectViewController::rowClicked(const QModelIndex &index)
{
    if (index.isValid())
        selectRow(m_model->row(index.row()).choice);
}

void CountryCodeSelectViewController::selectRow(int visibleRow)
{
    if (!m_model || visibleRow < 0 || visibleRow >= m_model->choices().size())
        return;
    // A copy, so the name and code passed on by reference stay valid even if the callback makes
    // the list change. The answer goes out before the pop, while this screen is still on the
    // stack.
    const CountryCodeTable::Entry entry = m_model->choices().at(visibleRow);
    if (m_answer)
        m_answer(entry.name, entry.code);
    if (auto *nav = navigationController())
        nav->popViewController(true);
}

// A resize can arrive before viewDidLoad. The list view stands for all three views in this test,
// so viewDidLoad must have made them all before it lets the event loop run.
void CountryCodeSelectViewController::layoutViews()
{
    if (!_tableView)
        return;
    m_searchBar->setGeometry(0, 0, width(), kSearchBarHeight);
    _tableView->setGeometry(0, kSearchBarHeight, width(), height() - kSearchBarHeight);
    _indexView->setGeometry(
        width() - kIndexWidth, kSearchBarHeight, kIndexWidth, height() - kSearchBarHeight);
    // The list takes the full width, so the index lies over its right edge and has to be on top to
    // be seen and touched.
    _indexView->raise();
}

void CountryCodeSelectViewController::resizeEvent(QResizeEvent *event)
{
    LoginBaseViewController::resizeEvent(event);
    layoutViews();
}
