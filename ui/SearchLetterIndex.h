#pragma once

#include <QLabel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

#include "platform/TimerSource.h"

class CustomSearchBar;
class QScrollArea;
class QTimer;

// What a list screen with a search bar and a letter index answers for the shared search and letter
// pop-up. The contacts tab and the friend list implement it; the rules of the bar's states, the mask,
// the no-result label, the no-match alert and the pop-up live in SearchLetterIndex, once.
class SearchLetterIndexOwner
{
public:
    virtual ~SearchLetterIndexOwner() = default;
    // The placeholder with the count ("共%d个联系人", "共%d个好友").
    virtual QString searchCountPlaceholder() const = 0;
    // The placeholder shown when the text becomes empty while editing ("查找联系人", "查找好友").
    virtual QString searchEmptyTextPlaceholder() const { return QStringLiteral("查找联系人"); }
    // Replaces the results with the matches of the text; true when there is at least one.
    virtual bool searchRun(const QString &text) = 0;
    // Empties the results (the search button fills them again).
    virtual void searchClearResults() = 0;
    // The list's reload (footer, search re-run while results show, rows, placeholder).
    virtual void searchReloadList() = 0;
    virtual void searchSetListScrollEnabled(bool enabled) = 0;
    virtual void searchScrollListToTop() = 0;
    // Whether the index may be offered apart from the bar's state: a non-zero count, the lettered mode,
    // address-book access.
    virtual bool searchIndexAllowed() const = 0;
    // The distinct first characters of the names under the letter, in order of first appearance.
    virtual QStringList searchFirstCharacters(const QString &letter) const = 0;
    // Scrolls to the first row under the letter (section given) whose name begins with the character;
    // false when no such row is there.
    virtual bool searchScrollToFirstCharacter(const QString &letter, int section, const QString &character)
        = 0;
};

// The index column beside a list: one entry per key, touched or dragged over; the search symbol is drawn
// as a magnifier. Light grey on a clear background, clear also while touched.
class SectionIndexBar : public QWidget
{
    Q_OBJECT
public:
    explicit SectionIndexBar(QWidget *parent = nullptr);
    void setTitles(const QStringList &titles);
    QStringList titles() const { return m_titles; }
    static constexpr int kWidth = 16;

signals:
    void titleTouched(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    int indexAt(int y) const;

    QStringList m_titles;
    int m_lastTouched = -1;
};

// The search bar's states, the dark mask over the list, the no-result label and the letter pop-up of a
// list screen. Everything runs on the GUI thread; the owner keeps its results and their lock.
class SearchLetterIndex : public QObject
{
    Q_OBJECT
public:
    // The key of the index's magnifier entry (the first section key of both lists).
    static const QString kSearchSymbol;
    static constexpr int kPopupX = 230;
    static constexpr int kRowSide = 46;
    static constexpr int kColumnWidth = 50;
    static constexpr int kHideDelayMs = 4000;

    // Builds the mask (hidden), the no-result label and the hidden pop-up column on the screen.
    SearchLetterIndex(QWidget *screen, CustomSearchBar *searchBar, SearchLetterIndexOwner *owner);
    ~SearchLetterIndex() override;

    // "A".."Z" for a name whose first character's pinyin letter (or the Latin letter) is one, else "#".
    static QString sectionLetter(const QString &name);
    // Height limit of the pop-up column: 322 on a tall screen (640×1136 pixels), else 230.
    static int columnHeightLimit(bool tallScreen);
    // The column's height for n characters: 46 n up to the limit, else the limit plus 25 (it scrolls).
    static int columnHeight(int characters, bool tallScreen);
    // The no-match alert's message for a search text.
    static QString noMatchMessage(const QString &text);

    // A new theme: the pop-up column takes the new pattern (the next pop-up's pieces read it as made).
    void onThemePackChange();
    // The bar's cancel button in the theme's colour.
    static void styleCancelButton(QPushButton *button);

    bool searchBarFocused() const { return m_focused; }
    bool showSearch() const { return m_showSearch; }
    void setShowSearch(bool show) { m_showSearch = show; }
    void setTallScreen(bool tall) { m_tallScreen = tall; }
    // The bar's cancel button, shown while searching (the screen places it beside the bar).
    void setCancelButton(QPushButton *button);
    // Sets the cancel button and sends the bar's edits, its search key and the cancel button's taps
    // to the delegate calls below.
    void connectSearchBar(QPushButton *cancelButton);

    // The bar's delegate.
    void searchBarTextDidBeginEditing();
    void searchBarTextDidChange(const QString &text);
    void searchBarSearchButtonClicked();
    void searchBarCancelButtonClicked();
    // A row was tapped: the bar loses focus, the results stay.
    void rowSelected();
    // The tap on the mask.
    void hideMaskView();
    void setMaskViewHide(bool hide);
    // YES: back to idle (a pick in the title pull-down); NO: scroll lock and mask.
    void setMaskViewHideAndCancelSearch(bool cancel);

    // The index titles: the keys when the owner allows and the bar is idle, else none.
    QStringList sectionIndexTitles(const QStringList &keys) const;
    // The section the index entry jumps to; nullopt for the magnifier (the list went to its top). A
    // letter shows its pop-up.
    std::optional<int> sectionForSectionIndexTitle(const QStringList &keys, int index);

    void changeFirstLetterView(const QString &letter, int section);
    void onFirstLetterClick(QPushButton *button);
    void hiddenFirstLetterView();
    void removeViewFormFirstLetterView();
    // Dragging the list hides the pop-up at the next turn of the loop; dragging the column re-arms its
    // hide.
    void listWillBeginDragging();
    void columnWillBeginDragging();

    QWidget *maskView() const { return m_maskView; }
    QLabel *noResultLabel() const { return m_uiLabel; }
    QScrollArea *firstLetterView() const { return m_firstLetterView; }
    // The pop-up's pieces while shown (tests, renders).
    QPushButton *headerButton() const { return m_headerButton; }
    QLabel *endImage() const { return m_endImage; }
    QList<QPushButton *> characterButtons() const { return m_characterButtons; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The mask covers the screen under the bar; the no-result label stands centred in it.
    void layoutMask();
    void restorePlaceholder();
    void showCancelButton(bool shown);
    void armHide();

    QWidget *m_screen;
    CustomSearchBar *m_searchBar;
    SearchLetterIndexOwner *m_owner;
    QWidget *m_maskView = nullptr;
    QLabel *m_uiLabel = nullptr;
    QPushButton *m_dismissButton = nullptr;
    QScrollArea *m_firstLetterView = nullptr;
    QPointer<QPushButton> m_cancelButton;
    QPointer<QPushButton> m_headerButton;
    QPointer<QLabel> m_endImage;
    QList<QPushButton *> m_characterButtons;
    platform::CancellableTimer m_hideTimer;
    bool m_focused = false;
    bool m_showSearch = false;
    bool m_tallScreen = false;
};
