// The widget audit itself, on small windows that each hold one fault (or a layout that only looks
// like one): what it reports is what the screen audit and the hosted screen tests rely on.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include "tests/support/control/WidgetAudit.h"
#include "ui/AttributedString.h"
#include "ui/ElidingLabel.h"
#include "ui/TextFrame.h"

namespace {

// One row of the test's table: `build` fills an empty window, and `fault` says what the audit must
// then report. Rows written with `{}` as the last value leave `fault` empty, which the loop reads
// as "expect no fault".
struct Case
{
    const char *name;
    // Runs before the window is shown but after it has its fixed size of 320 by 568, so a builder
    // may read `window->rect()`. What it creates must end up parented to the window, which deletes
    // it when the case is over.
    std::function<void(QWidget *window)> build;
    // The kind of the one fault expected, or empty when none is.
    QString fault;
};

// A list of painted rows: each row is drawn by `draw` into the rectangle its view gives it.
class PaintingDelegate : public QStyledItemDelegate
{
public:
    using Draw = std::function<void(QPainter *, const QRect &)>;
    // The parent owns the delegate. That matters because a view does not take ownership of a
    // delegate set on it.
    PaintingDelegate(Draw draw, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_draw(std::move(draw))
    {
    }
    // Ignores the index, so all rows of a list look alike; what a case varies is the drawing and
    // the number of rows.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        painter->save();
        // Intersecting keeps the clip the view has already set, where replacing it could let a
        // half-scrolled row paint outside the exposed area. The save and restore around it stop
        // the clip, and whatever `m_draw` changes, from leaking into the next row.
        painter->setClipRect(option.rect, Qt::IntersectClip);
        m_draw(painter, option.rect);
        painter->restore();
    }
    // The fixed height of 64 decides which lists scroll: 40 rows need 2560 px and overflow the 568
    // px window, while 1 or 3 rows (64 or 192 px) fit. The width is merely a hint, as the view
    // stretches a row to its viewport.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return { 100, 64 }; }

private:
    Draw m_draw;
};

// Fills `window` with a list whose rows are painted by `draw`. The view is sized once from
// `window->rect()` and has no layout to follow later changes, so the parent must have its final
// size before the call.
void paintedList(QWidget *window, int rows, PaintingDelegate::Draw draw)
{
    // Parented to the window because `setModel` leaves ownership with the caller.
    auto *model = new QStandardItemModel(window);
    // The texts are never painted, since the delegate draws without looking at the index; the
    // items are there for their count.
    for (int i = 0; i < rows; ++i)
        model->appendRow(new QStandardItem(QStringLiteral("row %1").arg(i)));
    auto *view = new QListView(window);
    view->setModel(model);
    view->setItemDelegate(new PaintingDelegate(std::move(draw), view));
    view->setGeometry(window->rect());
}

QPixmap mark()
{
    QPixmap picture(17, 17);
    // A new pixmap has undefined contents, so it is filled to give an opaque 17 by 17 square.
    picture.fill(Qt::darkGreen);
    return picture;
}

// Its 18 characters would have to be under 9 px wide each to fit the frames of roughly 150 px used
// below, so it overflows them at ordinary font sizes.
const QString kLongName = QStringLiteral("一个名字很长很长很长很长很长的讨论组");

// Keeps the text on one line, so a text that is too long runs past the side of `frame` instead of
// wrapping. It uses whatever font the painter has at the time.
void text(QPainter *painter, const QRect &frame, const QString &what)
{
    painter->drawText(frame, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, what);
}

// A 20-digit number in the 14-point system font, laid out from the top of the frame as the dial rows
// lay out their matches (wrapping where it does not fit one line).
void styledNumber(QPainter *painter, const QRect &frame, const AttributedString &number)
{
    // Laid out in coordinates that start at 0,0; the translation below then moves the result to
    // the frame's place in the row.
    const TextFrame laidOut(number, QRectF(0, 0, frame.width(), frame.height()));
    painter->save();
    painter->translate(frame.topLeft());
    laidOut.draw(painter, frame.height());
    painter->restore();
}

// To stay on one line of the 130 px frames used below, the 20 digits would have to average at most
// 6.5 px each.
AttributedString twentyDigits()
{
    AttributedString number(QStringLiteral("19812345678901230001"));
    number.setFont(systemFont(14));
    return number;
}

// A row 46 px high where it has the room.
class Row : public QWidget
{
public:
    // This is a preferred height and not a minimum, so a layout that runs out of room may press
    // the row below 46 px. The squeezed case depends on that.
    QSize sizeHint() const override { return { 320, 46 }; }
};

// A column of `rows` rows, laid out in a page of the window's height.
void column(QWidget *window, int rows, bool scrolls)
{
    // Created without a parent because its owner depends on `scrolls`: either the window or the
    // scroll area adopts it below.
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    // With no margins or spacing the rows need exactly 46 px each: 21 rows want 966 px and get
    // about 27 px each in a 568 px window, while 5 rows want 230 px and fit.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < rows; ++i)
        layout->addWidget(new Row);
    // Takes up the spare height, so a few rows keep their 46 px instead of growing to fill the
    // page.
    layout->addStretch();
    if (!scrolls) {
        page->setParent(window);
        page->setGeometry(window->rect());
        return;
    }
    // The page takes the list's width and the rows' whole height: it scrolls instead of pressing them.
    auto *area = new QScrollArea(window);
    area->setGeometry(window->rect());
    area->setWidgetResizable(true);
    // Needed because a resizable page is otherwise shrunk to the viewport when its layout allows
    // it, and these rows have no minimum of their own. The hint must be read after the rows are
    // added; for 21 rows it is 966 px.
    page->setMinimumHeight(page->sizeHint().height());
    area->setWidget(page);
}

// A list of `rows` painted rows standing `below` px past the bottom of the page that holds it (its bar
// off: it scrolls by the wheel alone).
void listPastTheBottom(QWidget *window, int rows, int below)
{
    auto *page = new QWidget(window);
    // Must be set before `paintedList`, which sizes its view from this rectangle. The page ends at
    // y 464 of the window and clips whatever stands below that.
    page->setGeometry(0, 64, 320, 400);
    paintedList(page, rows, [](QPainter *, const QRect &) {});
    // `paintedList` returns nothing, so the view is looked up; it is the page's one list.
    auto *list = page->findChild<QListView *>();
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Replaces the geometry set by `paintedList`. With `below` at 64 the list is 464 px high in a
    // 400 px page, so 40 rows scrolled to the end still leave the last 64 px under the page's
    // edge, while 3 rows end at 192 px and stay visible.
    list->setGeometry(0, 0, 320, 400 + below);
}

// Puts each fault on a line of its own for the failure messages, so a wrong count also shows which
// faults were found.
QString kinds(const std::vector<widgetaudit::Fault> &faults)
{
    QStringList out;
    for (const auto &f : faults)
        out << f.kind + u' ' + f.widget + u' ' + f.detail;
    return out.join(u'\n');
}

} // namespace

TEST(WidgetAudit, ReportsEachFaultOnceAndNothingElse)
{
    // Many faulty layouts stand beside a similar one that must pass, so a check that is too eager
    // fails here as well as one that misses its fault.
    const Case cases[] = {
        { "a label lying over a button",
            [](QWidget *w) {
                (new QPushButton(QStringLiteral("+"), w))->setGeometry(260, 0, 60, 44);
                (new QLabel(QStringLiteral("群聊"), w))->setGeometry(0, 0, 320, 44);
            },
            QStringLiteral("covered") },
        { "a label over a button, transparent for the mouse",
            [](QWidget *w) {
                (new QPushButton(QStringLiteral("+"), w))->setGeometry(260, 0, 60, 44);
                auto *title = new QLabel(QStringLiteral("群聊"), w);
                title->setGeometry(0, 0, 320, 44);
                // The label still overlaps the button from x 260 to 320, but clicks there now pass
                // through it, so the button stays usable.
                title->setAttribute(Qt::WA_TransparentForMouseEvents);
            },
            {} },
        { "a text wider than its label",
            [](QWidget *w) { (new QLabel(QStringLiteral("无结果无结果无结果无结果无结果"), w))->setGeometry(290, 10, 30, 20); },
            QStringLiteral("clipped") },
        { "a text elided on purpose",
            [](QWidget *w) { (new QLabel(QStringLiteral("无结果无…"), w))->setGeometry(250, 10, 30, 20); },
            {} },
        { "a wrapped text taller than its label",
            [](QWidget *w) {
                auto *label = new QLabel(QStringLiteral("下线通知：您的帐号在另一台设备上登录，如非本人操作请修改密码。"), w);
                // With wrapping on, the 31 characters overflow the 20 px height rather than the
                // 120 px width.
                label->setWordWrap(true);
                label->setGeometry(10, 10, 120, 20);
            },
            QStringLiteral("clipped") },
        { "a child sized before its window",
            [](QWidget *w) { (new QWidget(w))->setGeometry(0, 44, 640, 480); },
            QStringLiteral("outside") },
        { "a button cut by its parent",
            [](QWidget *w) {
                auto *pad = new QWidget(w);
                // The pad is 119 px high and the button in it spans y 90 to 146, so its lower 27
                // px are cut. In the window the button would end at y 546, inside the 568 px, so
                // the parent alone does the cutting.
                pad->setGeometry(0, 400, 320, 119);
                (new QPushButton(QStringLiteral("0"), pad))->setGeometry(100, 90, 100, 56);
            },
            QStringLiteral("cut") },
        { "a long list in a scroll area",
            [](QWidget *w) {
                auto *area = new QScrollArea(w);
                area->setGeometry(0, 0, 320, 568);
                auto *content = new QWidget;
                auto *rows = new QVBoxLayout(content);
                for (int i = 0; i < 40; ++i)
                    rows->addWidget(new QPushButton(QStringLiteral("row %1").arg(i)));
                area->setWidget(content);
                // The content follows the viewport's width but does not shrink below what its 40
                // buttons need, so it grows past the viewport's height and the rows can be reached
                // by scrolling.
                area->setWidgetResizable(true);
            },
            {} },
        // A row of a page that scrolls only up and down, made wider than the window by its long value:
        // its right end (and the button there) is cut off for good.
        { "a page made wider than its window by one row",
            [](QWidget *w) {
                auto *area = new QScrollArea(w);
                area->setGeometry(0, 64, 320, 504);
                area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                // Resizing to the viewport stops at the content's minimum width. Labels that do
                // not wrap ask for their whole text, so the 20-character value pushes the row, and
                // with it the page, past 320 px.
                area->setWidgetResizable(true);
                auto *content = new QWidget;
                auto *rows = new QVBoxLayout(content);
                auto *row = new QWidget;
                auto *line = new QHBoxLayout(row);
                line->addWidget(new QLabel(QStringLiteral("群名称")));
                line->addWidget(new QLabel(QStringLiteral("一二三四五六七八九十一二三四五六七八九十")));
                line->addWidget(new QPushButton(QStringLiteral("开关")));
                rows->addWidget(row);
                rows->addStretch();
                area->setWidget(content);
            },
            QStringLiteral("wide") },
        // Only its box reaches past the side: the short text stands whole inside the page.
        { "a short text in a label laid out past a page's side",
            [](QWidget *w) {
                auto *area = new QScrollArea(w);
                area->setGeometry(0, 64, 320, 504);
                area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                auto *content = new QWidget;
                // The label below spans x 237 to 387, which is 87 px past this width, but its
                // left-aligned text starts with 63 px still to go.
                content->setFixedSize(300, 800);
                (new QLabel(QStringLiteral("252KB"), content))->setGeometry(237, 10, 150, 20);
                area->setWidget(content);
            },
            {} },
        // A menu's list that stands away from the window's left edge, with an empty label in a row.
        { "an empty label in a page away from the window's edge",
            [](QWidget *w) {
                auto *area = new QScrollArea(w);
                // Standing at x 83 makes positions in the page differ from positions in the
                // window: the label at x 0 of the content is at 83 or a little more in the window.
                area->setGeometry(83, 64, 152, 300);
                area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                auto *content = new QWidget;
                content->setFixedSize(130, 800);
                (new QLabel(content))->setGeometry(0, 10, 130, 20);
                area->setWidget(content);
            },
            {} },
        { "a strip wider than its window that scrolls sideways",
            [](QWidget *w) {
                auto *area = new QScrollArea(w);
                area->setGeometry(0, 64, 320, 78);
                area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                auto *strip = new QWidget;
                // The last button, at 8 + 50 * 19 = 958, ends at 994 and so lies inside the strip.
                // The horizontal bar keeps its default policy, so the buttons beyond the window
                // can be scrolled to.
                strip->setFixedSize(1000, 70);
                for (int i = 0; i < 20; ++i)
                    (new QPushButton(QStringLiteral("%1").arg(i), strip))->setGeometry(8 + 50 * i, 8, 36, 36);
                area->setWidget(strip);
            },
            {} },
        { "an on/off setting as a tick box",
            [](QWidget *w) { (new QCheckBox(w))->setGeometry(255, 10, 50, 24); },
            QStringLiteral("switch") },
        { "a painted text cut by its frame",
            [](QWidget *w) { paintedList(w, 1, [](QPainter *p, const QRect &r) { text(p, r.adjusted(66, 0, -100, 0), kLongName); }); },
            QStringLiteral("clipped") },
        { "a painted text cut at the left by its right-aligned frame",
            [](QWidget *w) {
                paintedList(w, 1, [](QPainter *p, const QRect &r) {
                    // Aligned to the right, the name overflows on the left, so its beginning is
                    // lost and not its end.
                    p->drawText(QRect(r.right() - 60, r.top(), 60, 20), Qt::AlignRight | Qt::AlignVCenter, kLongName);
                });
            },
            QStringLiteral("clipped") },
        { "a painted text elided to its frame",
            [](QWidget *w) {
                paintedList(w, 1, [](QPainter *p, const QRect &r) {
                    const QRect frame = r.adjusted(66, 0, -100, 0);
                    // Measured with the painter's own font and the same width the text is then
                    // drawn in; a different font or width could make the elided text overflow
                    // again.
                    text(p, frame, p->fontMetrics().elidedText(kLongName, Qt::ElideRight, frame.width()));
                });
            },
            {} },
        // Every glyph stands inside the frame, but the number's end went to a second line the frame left out.
        { "a painted number whose end wrapped to a line its frame leaves out",
            [](QWidget *w) {
                paintedList(w, 1, [](QPainter *p, const QRect &r) { styledNumber(p, QRect(r.left() + 14, r.top() + 25, 130, 18), twentyDigits()); });
            },
            QStringLiteral("clipped") },
        { "a painted number elided to its frame, keeping its start and end",
            [](QWidget *w) {
                paintedList(w, 1, [](QPainter *p, const QRect &r) {
                    // The width given to the fitting must match the frame's 130 px, or the number
                    // could still wrap as in the case above.
                    styledNumber(p, QRect(r.left() + 14, r.top() + 25, 130, 18), elided::fitStyled(twentyDigits(), 130, Qt::ElideMiddle));
                });
            },
            {} },
        { "a column of rows pressed into a window too short for them", [](QWidget *w) { column(w, 21, false); },
            QStringLiteral("squeezed") },
        { "a column of rows with room to spare", [](QWidget *w) { column(w, 5, false); }, {} },
        { "a column of rows in a page that scrolls", [](QWidget *w) { column(w, 21, true); }, {} },
        { "a long list standing past the window's bottom", [](QWidget *w) { listPastTheBottom(w, 40, 64); },
            QStringLiteral("unscrollable") },
        { "a short list standing past the window's bottom", [](QWidget *w) { listPastTheBottom(w, 3, 64); }, {} },
        { "a painted text running under a picture of its row",
            [](QWidget *w) {
                paintedList(w, 1, [](QPainter *p, const QRect &r) {
                    // The picture covers x 100 to 116 and y 20 to 36 of the row. The text starts
                    // at x 66 and is centred on the 64 px height, so its later characters run
                    // through the picture.
                    p->drawPixmap(r.left() + 100, r.top() + 20, mark());
                    text(p, QRect(r.left() + 66, r.top(), 200, 64), QStringLiteral("讨论组的名字"));
                });
            },
            QStringLiteral("overlap") },
        { "a painted row's mark at a fixed x under the scroll bar of a long list",
            [](QWidget *w) { paintedList(w, 40, [](QPainter *p, const QRect &r) { p->drawPixmap(r.left() + 294, r.top() + 39, mark()); }); },
            QStringLiteral("scrollbar") },
        { "a painted row's mark laid out from the row's width in a long list",
            [](QWidget *w) {
                // The row's rectangle is already narrowed by the scroll bar, so a mark placed from
                // its right edge ends 10 px short of that edge whether or not the bar is there.
                paintedList(w, 40, [](QPainter *p, const QRect &r) { p->drawPixmap(r.right() - 26, r.top() + 39, mark()); });
            },
            {} },
        { "a painted row's mark at the right edge over a covered screen's scroll bar",
            [](QWidget *w) {
                paintedList(w, 40, [](QPainter *, const QRect &) {});
                // Created after the list, so it is stacked above it, and its filled background
                // hides the list and its bar. The single row in front needs no bar and runs the
                // full width, over the place where the hidden one stands.
                auto *front = new QWidget(w);
                front->setGeometry(w->rect());
                front->setAutoFillBackground(true);
                paintedList(front, 1, [](QPainter *p, const QRect &r) { p->drawPixmap(r.right() - 26, r.top() + 39, mark()); });
            },
            {} },
        { "a full-window overlay over the screen's buttons",
            [](QWidget *w) {
                (new QPushButton(QStringLiteral("below"), w))->setGeometry(10, 10, 100, 40);
                auto *sheet = new QWidget(w);
                // The sheet covers the lower button completely, as a modal layer does, in contrast
                // to the label that hides part of a button in the first case. Its own button ends
                // at 523 + 45 = 568, flush with the window's bottom.
                sheet->setGeometry(w->rect());
                (new QPushButton(QStringLiteral("取消"), sheet))->setGeometry(0, 523, 320, 45);
            },
            {} },
    };
    for (const Case &c : cases) {
        // A fresh window for each case, destroyed with its children at the end of the pass, so no
        // widget carries over into the next.
        QWidget window;
        // Has to come before `build`, since several builders copy `window->rect()` into fixed
        // geometries.
        window.setFixedSize(320, 568);
        c.build(&window);
        // Showing the window applies the layouts, so the audit sees the rows and pages at their
        // real sizes.
        window.show();
        window.activateWindow();
        const auto faults = widgetaudit::audit(&window);
        if (c.fault.isEmpty()) {
            EXPECT_TRUE(faults.empty()) << c.name << ":\n" << kinds(faults).toStdString();
        } else {
            // Asserting the count first guards `front()`, which must not be called on an empty
            // vector, and also catches one fault reported twice. A failure here ends the test, so
            // the cases after it do not run, while a failed EXPECT lets the loop go on.
            ASSERT_EQ(faults.size(), 1u) << c.name << ":\n" << kinds(faults).toStdString();
            EXPECT_EQ(faults.front().kind.toStdString(), c.fault.toStdString()) << c.name;
        }
    }
}
