/*
 * Runs the search and the letter index of a contact list. Two flags, m_focused and m_showSearch,
 * follow the search bar, the cancel button, the dark mask and the choice of a row; while either is
 * set, the index column gets no titles. The owner does the searching, scrolling and reloading, and
 * the flags are set before it is asked to reload, since the titles depend on them. A section index
 * given to sectionForSectionIndexTitle() may also open a pop-up of characters, which hides itself
 * after a delay.
 */
#include "ui/SearchLetterIndex.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "core/CommonHelpers.h"
#include "ui/AlertView.h"
#include "ui/CustomSearchBar.h"
#include "ui/Image.h"
#include "ui/Localizable.h"
#include "ui/ThemeConfigManager.h"

// Longer than one character, so sectionForSectionIndexTitle() cannot take it for a letter; the
// index column draws a magnifier in its place.
const QString SearchLetterIndex::kSearchSymbol = QStringLiteral("{search}");

namespace {

// The mask starts under the bar.
constexpr int kMaskTop = 43;
constexpr int kHeaderY = 40;
constexpr int kColumnY = 85;

QColor themeColorOr(const QString &key, const QColor &fallback)
{
    return ThemeConfigManager::sharedInstance()->themeColor(key, fallback);
}

QString buttonStyle(const QColor &color, const QString &highlighted = QString())
{
    QString style
        = QStringLiteral("QPushButton { border: none; background: transparent; color: %1; font-size: 16px; }")
              .arg(color.name());
    if (!highlighted.isEmpty())
        style += QStringLiteral(" QPushButton:pressed { background: #55000000; }");
    return style;
}

// The letter's tile: its picture under the title in the normal and highlighted states alike.
class TileButton : public QPushButton
{
public:
    // Picture and colour are read once, here. A new tile is made for each letter shown, so a
    // changed theme appears with the next one.
    TileButton(const QString &title, QWidget *parent)
        : QPushButton(title, parent)
        , m_background(Image::imageNamed(QStringLiteral("contact_search_pop_1.png")))
        , m_color(themeColorOr(QStringLiteral("sub_slider_first_font_color"), Qt::white))
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_background.isNull()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(40, 40, 40, 230));
            painter.drawRoundedRect(rect(), 4, 4);
        } else {
            painter.drawPixmap(rect(), m_background);
        }
        QFont font = painter.font();
        font.setPixelSize(22);
        painter.setFont(font);
        painter.setPen(m_color);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QPixmap m_background;
    QColor m_color;
};

} // namespace

// --- Index column ------------------------------------------------------------------------------

SectionIndexBar::SectionIndexBar(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void SectionIndexBar::setTitles(const QStringList &titles)
{
    m_titles = titles;
    setVisible(!titles.isEmpty());
    update();
}

int SectionIndexBar::indexAt(int y) const
{
    if (m_titles.isEmpty() || height() <= 0)
        return -1;
    // Multiplied before dividing, so no remainder is lost: with 27 titles over 270 pixels, y = 269
    // gives 26, the last title, and y = 270 gives 27, which is answered with -1.
    const int index = y * int(m_titles.size()) / height();
    return index < 0 || index >= m_titles.size() ? -1 : index;
}

void SectionIndexBar::paintEvent(QPaintEvent *)
{
    if (m_titles.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(160, 160, 160));
    QFont font = painter.font();
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    // Kept as a fraction so that rounding does not add up: 27 titles over 280 pixels are about
    // 10.37 apart.
    const qreal step = qreal(height()) / m_titles.size();
    for (int i = 0; i < m_titles.size(); ++i) {
        const QRectF cell(0, i * step, width(), step);
        if (m_titles.at(i) == SearchLetterIndex::kSearchSymbol) {
            // A small magnifier.
            const QPointF c = cell.center() - QPointF(1, 1);
            painter.drawEllipse(c, 3, 3);
            painter.drawLine(c + QPointF(2.2, 2.2), c + QPointF(5, 5));
        } else {
            painter.drawText(cell, Qt::AlignCenter, m_titles.at(i));
        }
    }
}

void SectionIndexBar::mousePressEvent(QMouseEvent *event)
{
    m_lastTouched = indexAt(int(event->position().y()));
    if (m_lastTouched >= 0)
        emit titleTouched(m_lastTouched);
}

void SectionIndexBar::mouseMoveEvent(QMouseEvent *event)
{
    const int index = indexAt(int(event->position().y()));
    // A drag reports a title once on entering it, while a fresh press reports even the title
    // touched last. Sliding off the column keeps m_lastTouched, so coming back to the same title
    // is silent.
    if (index >= 0 && index != m_lastTouched) {
        m_lastTouched = index;
        emit titleTouched(index);
    }
}

// --- Search and pop-up -------------------------------------------------------------------------

SearchLetterIndex::SearchLetterIndex(
    QWidget *screen, CustomSearchBar *searchBar, SearchLetterIndexOwner *owner)
    : QObject(screen)
    , m_screen(screen)
    , m_searchBar(searchBar)
    , m_owner(owner)
{
    m_maskView = new QWidget(screen);
    m_maskView->setObjectName(QStringLiteral("searchMask"));
    m_maskView->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the dark fill off the button and label inside the mask. An alpha of
    // 204 out of 255 is four fifths opaque.
    m_maskView->setStyleSheet(QStringLiteral("#searchMask { background: rgba(0, 0, 0, 204); }"));
    m_dismissButton = new QPushButton(m_maskView);
    m_dismissButton->setFlat(true);
    m_dismissButton->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    connect(m_dismissButton, &QPushButton::clicked, this, &SearchLetterIndex::hideMaskView);
    m_maskView->hide();

    m_uiLabel = new QLabel(m_maskView);
    m_uiLabel->setAlignment(Qt::AlignCenter);
    m_uiLabel->setStyleSheet(QStringLiteral("color: white; background: transparent; font-size: 16px;"));
    m_uiLabel->hide();

    m_firstLetterView = new QScrollArea(screen);
    m_firstLetterView->setObjectName(QStringLiteral("firstLetterView"));
    m_firstLetterView->setProperty("tag", 1);
    m_firstLetterView->setFrameShape(QFrame::NoFrame);
    m_firstLetterView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_firstLetterView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_firstLetterView->setWidgetResizable(false);
    onThemePackChange();
    m_firstLetterView->setAutoFillBackground(true);
    m_firstLetterView->setWidget(new QWidget);
    // setWidget() switches the content's own fill on; it goes off again so that the column's
    // themed background shows behind the characters.
    m_firstLetterView->widget()->setAutoFillBackground(false);
    // Dragging the column keeps the pop-up for another four seconds.
    connect(m_firstLetterView->verticalScrollBar(), &QScrollBar::valueChanged, this,
        &SearchLetterIndex::columnWillBeginDragging);
    m_firstLetterView->hide();
    // The screen is rarely in its window yet: the mask follows the screen's size whenever it changes.
    layoutMask();
    screen->installEventFilter(this);
}

SearchLetterIndex::~SearchLetterIndex() = default;

bool SearchLetterIndex::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_screen && event->type() == QEvent::Resize)
        layoutMask();
    return QObject::eventFilter(watched, event);
}

void SearchLetterIndex::layoutMask()
{
    const int width = m_screen->width();
    // From under the bar to the screen's bottom edge, not past it: the part past it would lie under
    // the tab strip, cut off.
    m_maskView->setGeometry(0, kMaskTop, width, qMax(0, m_screen->height() - kMaskTop));
    m_dismissButton->setGeometry(m_maskView->rect());
    // The label is a child of the mask, so the mask's top is taken off to put it 70 below the
    // screen's top. On a screen 320 wide its x is 130.
    m_uiLabel->setGeometry((width - 60) / 2, 70 - kMaskTop, 60, 50);
}

void SearchLetterIndex::styleCancelButton(QPushButton *button)
{
    const QColor color = ThemeConfigManager::sharedInstance()->themeColor(
        QStringLiteral("public_search_bar_text_cancel_color"), QColor(126, 126, 126));
    button->setStyleSheet(QStringLiteral("color: %1; border: none; font-size: 15px;").arg(color.name()));
}

void SearchLetterIndex::onThemePackChange()
{
    QPalette palette = m_firstLetterView->palette();
    const QPixmap pattern = Image::imageNamed(QStringLiteral("contact_search_pop_2_h.png"));
    palette.setBrush(QPalette::Window, pattern.isNull() ? QBrush(QColor(40, 40, 40, 230)) : QBrush(pattern));
    m_firstLetterView->setPalette(palette);
}

QString SearchLetterIndex::sectionLetter(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("#");
    // Only the first UTF-16 unit of the name counts. The step through uchar keeps a negative char
    // from widening into a huge code point; whatever is not A to Z after upper-casing falls under
    // "#".
    const char letter = char(QChar::toUpper(uint(uchar(pinyin_first_letter(name.at(0).unicode())))));
    if (letter >= 'A' && letter <= 'Z')
        return QString(QChar(letter));
    return QStringLiteral("#");
}

int SearchLetterIndex::columnHeightLimit(bool tallScreen)
{
    return tallScreen ? 322 : 230;
}

int SearchLetterIndex::columnHeight(int characters, bool tallScreen)
{
    const int full = kRowSide * characters;
    const int limit = columnHeightLimit(tallScreen);
    // On a tall screen 322 still fits and is returned as it is, while anything higher gets 347 and
    // scrolls; on a short one the step is from 230 to 255.
    return full <= limit ? full : limit + 25;
}

QString SearchLetterIndex::noMatchMessage(const QString &text)
{
    return QStringLiteral("未找到于\"%1\"相关的记录").arg(text);
}

void SearchLetterIndex::setCancelButton(QPushButton *button)
{
    m_cancelButton = button;
}

void SearchLetterIndex::connectSearchBar(QPushButton *cancelButton)
{
    setCancelButton(cancelButton);
    // textEdited comes from the user's typing only, so the setText() calls that empty the bar
    // elsewhere do not run a search or bring the mask back.
    connect(m_searchBar, &QLineEdit::textEdited, this, &SearchLetterIndex::searchBarTextDidChange);
    connect(m_searchBar, &QLineEdit::returnPressed, this, &SearchLetterIndex::searchBarSearchButtonClicked);
    connect(cancelButton, &QPushButton::clicked, this, &SearchLetterIndex::searchBarCancelButtonClicked);
}

void SearchLetterIndex::restorePlaceholder()
{
    m_searchBar->setPlaceholderText(m_owner->searchCountPlaceholder());
}

void SearchLetterIndex::showCancelButton(bool shown)
{
    if (!m_cancelButton)
        return;
    m_cancelButton->setVisible(shown);
    m_cancelButton->setEnabled(true);
}

// Not among the connections of connectSearchBar(), so it has to be called from outside. The mask
// comes up only over an empty bar; text left from before keeps the list in view.
void SearchLetterIndex::searchBarTextDidBeginEditing()
{
    m_searchBar->setPlaceholderText(QStringLiteral("查找联系人"));
    if (m_searchBar->text().isEmpty())
        setMaskViewHide(false);
    showCancelButton(true);
    m_focused = true;
    m_owner->searchReloadList();
}

void SearchLetterIndex::searchBarTextDidChange(const QString &text)
{
    if (text.isEmpty()) {
        m_searchBar->setPlaceholderText(m_owner->searchEmptyTextPlaceholder());
        m_showSearch = false;
        m_uiLabel->setText(QString());
        m_uiLabel->hide();
        setMaskViewHide(false);
        m_owner->searchReloadList();
        return;
    }
    showCancelButton(true);
    setMaskViewHide(true);
    if (!m_owner->searchRun(text)) {
        // The message lies inside the mask, so the mask, just taken down, has to come up again for
        // it to be seen.
        m_uiLabel->setText(QStringLiteral("无结果"));
        m_uiLabel->show();
        setMaskViewHide(false);
    } else {
        // Emptying is enough here, as the label is hidden along with the mask.
        m_uiLabel->setText(QString());
    }
    // Set without a match too, so the letter index stays away until the text is emptied or the
    // search is left.
    m_showSearch = true;
    m_owner->searchReloadList();
}

void SearchLetterIndex::searchBarSearchButtonClicked()
{
    m_searchBar->clearFocus();
    restorePlaceholder();
    setMaskViewHide(true);
    m_owner->searchClearResults();
    const QString text = m_searchBar->text();
    if (m_owner->searchRun(text)) {
        m_showSearch = true;
        m_owner->searchReloadList();
    } else {
        const QString title = localizedString("Voxl Prompts you");
        auto *alert = new AlertView(title, noMatchMessage(text), nullptr, QStringLiteral("确定"));
        alert->show();
    }
    showCancelButton(true);
}

void SearchLetterIndex::searchBarCancelButtonClicked()
{
    m_focused = false;
    m_showSearch = false;
    // Not with the bar's signals blocked: its own clear button follows the text through them.
    m_searchBar->setText(QString());
    m_owner->searchReloadList();
    m_searchBar->clearFocus();
    showCancelButton(false);
    setMaskViewHide(true);
    m_uiLabel->setText(QString());
    m_uiLabel->hide();
    restorePlaceholder();
}

// Choosing a row ends the editing but not the search: m_showSearch stays as it was, and the cancel
// button remains as the way out of the results.
void SearchLetterIndex::rowSelected()
{
    m_focused = false;
    m_searchBar->clearFocus();
    if (m_showSearch)
        showCancelButton(true);
}

// A tap on the mask. With text in the bar the search is run again and both flags are set, so the
// index column stays empty; with no text the search is over and the screen returns to its resting
// state.
void SearchLetterIndex::hideMaskView()
{
    setMaskViewHide(true);
    m_searchBar->clearFocus();
    if (!m_searchBar->text().isEmpty()) {
        m_owner->searchRun(m_searchBar->text());
        m_focused = true;
        m_showSearch = true;
    } else {
        showCancelButton(false);
        restorePlaceholder();
        m_focused = false;
        m_showSearch = false;
    }
    m_owner->searchReloadList();
}

// The list may scroll only while the mask is down, so the same value serves both. Raising the mask
// at each showing puts it over siblings raised since, the pop-up among them.
void SearchLetterIndex::setMaskViewHide(bool hide)
{
    m_owner->searchSetListScrollEnabled(hide);
    m_maskView->setVisible(!hide);
    if (!hide)
        m_maskView->raise();
}

// False only puts the mask up and leaves text and flags alone; true ends the search altogether,
// emptying the bar and taking the mask down.
void SearchLetterIndex::setMaskViewHideAndCancelSearch(bool cancel)
{
    if (!cancel) {
        setMaskViewHide(false);
        return;
    }
    showCancelButton(false);
    m_searchBar->setText(QString());
    restorePlaceholder();
    m_focused = false;
    m_showSearch = false;
    setMaskViewHide(true);
    m_searchBar->clearFocus();
    m_owner->searchReloadList();
}

QStringList SearchLetterIndex::sectionIndexTitles(const QStringList &keys) const
{
    if (m_focused || m_showSearch || !m_owner->searchIndexAllowed())
        return {};
    return keys;
}

std::optional<int> SearchLetterIndex::sectionForSectionIndexTitle(const QStringList &keys, int index)
{
    if (index < 0 || index >= keys.size())
        return std::nullopt;
    const QString title = keys.at(index);
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz#");
    // contains() looks for a substring, so without the length test an empty title or one like "AB"
    // would open the pop-up as well.
    if (title.size() == 1 && letters.contains(title))
        changeFirstLetterView(title, index);
    if (title == kSearchSymbol) {
        m_owner->searchScrollListToTop();
        return std::nullopt;
    }
    return index;
}

void SearchLetterIndex::removeViewFormFirstLetterView()
{
    qDeleteAll(m_characterButtons);
    m_characterButtons.clear();
    delete m_headerButton;
    delete m_endImage;
}

// Hides without deleting: the tile, the characters and the end picture stay until the next letter
// replaces them.
void SearchLetterIndex::hiddenFirstLetterView()
{
    if (m_headerButton)
        m_headerButton->hide();
    m_firstLetterView->hide();
    if (m_endImage)
        m_endImage->hide();
}

void SearchLetterIndex::armHide()
{
    m_hideTimer.start(kHideDelayMs, [this] { hiddenFirstLetterView(); });
}

void SearchLetterIndex::changeFirstLetterView(const QString &letter, int section)
{
    // A hide still pending from the previous letter would otherwise close the new pop-up early.
    m_hideTimer.cancel();
    m_firstLetterView->show();
    removeViewFormFirstLetterView();

    const QStringList characters = m_owner->searchFirstCharacters(letter);
    if (characters.isEmpty()) {
        m_firstLetterView->hide();
        return;
    }

    // A child of the screen and not of the column, so the letter stays in place while the
    // characters scroll.
    auto *header = new TileButton(letter, m_screen);
    header->setProperty("tag", 100);
    header->setGeometry(kPopupX, kHeaderY, kColumnWidth, kRowSide);
    header->show();
    header->raise();
    m_headerButton = header;

    const int n = int(characters.size());
    const bool scrolls = kRowSide * n > columnHeightLimit(m_tallScreen);
    // A column that scrolls shows its bar beside the characters, not over their right part.
    const int width = scrolls ? kColumnWidth - m_firstLetterView->verticalScrollBar()->sizeHint().width() : kColumnWidth;
    QWidget *content = m_firstLetterView->widget();
    content->resize(width, kRowSide * n);
    const QColor color = themeColorOr(QStringLiteral("sub_slider_font_color"), Qt::white);
    // The last collected character on top, so the column reads upwards in order of appearance.
    for (int i = 0; i < n; ++i) {
        const QString character = characters.at(n - 1 - i);
        auto *button = new QPushButton(character, content);
        // The tag carries the section to onFirstLetterClick(), which takes the character from the
        // button's text and the letter from the tile.
        button->setProperty("tag", section);
        button->setGeometry(0, kRowSide * i, width, kRowSide);
        button->setStyleSheet(buttonStyle(color, QStringLiteral("contact_search_pop_4.png")));
        connect(button, &QPushButton::clicked, this, [this, button] { onFirstLetterClick(button); });
        button->show();
        m_characterButtons.append(button);
    }
    const int height = columnHeight(n, m_tallScreen);
    m_firstLetterView->setGeometry(kPopupX, kColumnY, kColumnWidth, height);
    // If this moves the bar, columnWillBeginDragging() arms the hide already; the call at the end
    // arms it in any case.
    m_firstLetterView->verticalScrollBar()->setValue(0);
    m_firstLetterView->raise();

    auto *end = new QLabel(m_screen);
    if (scrolls) {
        end->setPixmap(Image::imageNamed(QStringLiteral("contact_search_pop_5.png")));
        // Laid over the column's lower edge: with a height of 347 the column ends at 432 and the
        // picture runs from 417 to 437. It must therefore be raised after the column. The picture
        // for a column that fits sits just below it.
        end->setGeometry(kPopupX, kColumnY + height - 15, kColumnWidth, 20);
    } else {
        end->setPixmap(Image::imageNamed(QStringLiteral("contact_search_pop_3_n.png")));
        end->setGeometry(kPopupX, kColumnY + height, kColumnWidth, 3);
    }
    end->setScaledContents(true);
    end->setProperty("scrolls", scrolls);
    end->show();
    end->raise();
    m_endImage = end;
    armHide();
}

void SearchLetterIndex::onFirstLetterClick(QPushButton *button)
{
    const QString letter = m_headerButton ? m_headerButton->text() : QString();
    if (!button || letter.isEmpty())
        return;
    // The delay is started anew only when the owner reports success; otherwise the hide already
    // pending keeps its time.
    if (m_owner->searchScrollToFirstCharacter(letter, button->property("tag").toInt(), button->text()))
        armHide();
}

void SearchLetterIndex::listWillBeginDragging()
{
    // Put off until control is back in the event loop, so nothing is hidden in the middle of the
    // list's own drag handling. The call is dropped if this object is gone by then.
    QTimer::singleShot(0, this, &SearchLetterIndex::hiddenFirstLetterView);
}

void SearchLetterIndex::columnWillBeginDragging()
{
    // The bar's value can also change while the column is hidden, as when its content is resized,
    // and then there is nothing to keep open.
    if (!m_firstLetterView->isHidden())
        armHide();
}
