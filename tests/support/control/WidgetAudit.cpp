#include "tests/support/control/WidgetAudit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QBoxLayout>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QWidgetItem>

#include <algorithm>
#include <climits>
#include <map>
#include <optional>

#include "ui/PaintedTextLog.h"
#include "ui/TzAttributedLabel.h"

namespace widgetaudit {

namespace {

// The app's own views that take taps in their mouse handlers rather than being buttons.
constexpr const char *kTappableClasses[] = { "TabBarPanel", "IpDialNumCell", "LpContextMenuCell",
    "ContactTelCell", "SearchLetterIndex", "ChatMicView", "SwipeableCell" };

// An overlay at least this share of the window hides what lies wholly beneath it (a presented
// screen, an alert's backdrop); smaller widgets lying over a control are faults, not overlays.
constexpr double kOverlayShare = 0.5;

bool inheritsAny(const QWidget *w, std::initializer_list<const char *> names)
{
    return std::any_of(names.begin(), names.end(), [w](const char *n) { return w->inherits(n); });
}

// The nearest view around the widget that moves its content: a scroll area's viewport, the app's paging
// view or a row that slides aside to show its buttons. What lies in one may be scrolled into view, but
// only along the ways it moves: a page that scrolls up and down keeps its content within its sides.
struct Scroller
{
    const QWidget *port = nullptr;
    bool sideways = false;
};

Scroller scrollerAround(const QWidget *w)
{
    for (const QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
        if (inheritsAny(p, { "PagingScrollView", "SwipeableCell" }))
            return { p, true };
        if (auto *area = qobject_cast<const QAbstractScrollArea *>(p->parentWidget()); area && area->viewport() == p)
            return { p,
                area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff
                    && area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff };
    }
    return {};
}

QRect wholeRect(const QWidget *w)
{
    return { w->mapTo(w->window(), QPoint(0, 0)), w->size() };
}

// Whether what a widget shows reaches past the page's sides (nothing shown reaches nowhere).
bool pastSides(const QRect &r, const QRect &page)
{
    return !r.isNull() && (r.left() < page.left() || r.right() > page.right());
}

// Where a widget shows something: a one-line label only where its text stands in its box (a label laid out
// wider than its short text shows nothing in the rest, an empty one nothing at all), any other widget all
// over.
QRect inkRect(const QWidget *w)
{
    const QRect whole = wholeRect(w);
    const auto *label = qobject_cast<const QLabel *>(w);
    if (!label || !label->pixmap().isNull())
        return whole;
    const QString text = shownText(label);
    if (text.trimmed().isEmpty())
        return {};
    if (label->wordWrap())
        return whole;
    int advance = 0;
    for (const QString &line : text.split(u'\n'))
        advance = std::max(advance, label->fontMetrics().horizontalAdvance(line));
    const QRect box = label->contentsRect().translated(whole.topLeft());
    return QStyle::alignedRect(Qt::LeftToRight, label->alignment() & Qt::AlignHorizontal_Mask, QSize(advance, box.height()), box);
}

bool endsElided(const QString &text)
{
    return text.contains(QChar(0x2026)) || text.contains(QLatin1String("..."));
}

// A text that does not fit its label and was not elided.
QString labelClip(const QLabel *label)
{
    const QString text = shownText(label);
    if (text.trimmed().isEmpty() || (label->pixmap().isNull() == false) || endsElided(text))
        return {};
    if (label->wordWrap()) {
        const int need = label->heightForWidth(label->width());
        // Line spacing of CJK fonts leaves room below the glyphs: a third of a line is still legible.
        if (need - label->height() > label->fontMetrics().height() / 3)
            return QStringLiteral("needs %1 px of height, has %2").arg(need).arg(label->height());
        return {};
    }
    const QSize hint = label->sizeHint();
    if (hint.width() > label->width() + 1)
        return QStringLiteral("needs %1 px of width, has %2").arg(hint.width()).arg(label->width());
    const QFontMetrics fm = label->fontMetrics();
    int glyphs = 0;
    for (const QString &line : text.split(u'\n'))
        glyphs += fm.tightBoundingRect(line).height();
    if (glyphs > label->contentsRect().height() + 1)
        return QStringLiteral("glyphs need %1 px of height, has %2").arg(glyphs).arg(label->contentsRect().height());
    return {};
}

QString buttonClip(const QAbstractButton *button)
{
    const QString text = button->text();
    if (text.trimmed().isEmpty() || endsElided(text))
        return {};
    const QFontMetrics fm = button->fontMetrics();
    const int need = fm.horizontalAdvance(text);
    if (need > button->width() + 1)
        return QStringLiteral("text needs %1 px of width, has %2").arg(need).arg(button->width());
    const int glyphs = fm.tightBoundingRect(text).height();
    if (glyphs > button->height() + 1)
        return QStringLiteral("glyphs need %1 px of height, has %2").arg(glyphs).arg(button->height());
    return {};
}

// Styled text is laid out line by line and the lines its frame has no room for are left out: what the
// label meant to show against what it painted, caught as it paints.
QString styledClip(TzAttributedLabel *label)
{
    paintedtext::Recording painted;
    label->grab();
    for (const paintedtext::Entry &entry : painted.entries()) {
        if (const QString cut = paintedtext::cutOf(entry); !cut.isEmpty())
            return cut;
    }
    return {};
}

QPoint toWindow(const QWidget *w, QPoint p)
{
    return w->mapTo(w->window(), p);
}

// What a delegate paints for a row, caught on its way to the screen: each text with the part of it
// that its painter lets through, and each picture.
struct PaintedText
{
    QString text;
    QRectF box; // the text's advance, in the device's coordinates
    QRectF shown; // what the painter's clip leaves of the box
};

class RecordingEngine : public QPaintEngine
{
public:
    RecordingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override { }
    Type type() const override { return QPaintEngine::User; }
    void drawPixmap(const QRectF &r, const QPixmap &, const QRectF &) override { picture(r); }
    void drawImage(const QRectF &r, const QImage &, const QRectF &, Qt::ImageConversionFlags) override { picture(r); }
    void drawTiledPixmap(const QRectF &r, const QPixmap &, const QPointF &) override { picture(r); }
    void drawRects(const QRectF *, int) override { }
    void drawRects(const QRect *, int) override { }
    void drawLines(const QLineF *, int) override { }
    void drawLines(const QLine *, int) override { }
    using QPaintEngine::drawEllipse;
    using QPaintEngine::drawPoints;
    using QPaintEngine::drawPolygon;
    void drawEllipse(const QRectF &) override { }
    void drawPath(const QPainterPath &) override { }
    void drawPoints(const QPointF *, int) override { }
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override { }
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        if (item.text().trimmed().isEmpty() || item.width() <= 0)
            return;
        const QTransform to = painter()->transform();
        const QRectF logical(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent());
        QRectF shown = logical;
        if (painter()->hasClipping())
            shown &= painter()->clipBoundingRect();
        texts.push_back({ item.text(), to.mapRect(logical), shown.isEmpty() ? QRectF() : to.mapRect(shown) });
    }

    std::vector<PaintedText> texts;
    std::vector<QRectF> pictures;

private:
    void picture(const QRectF &r) { pictures.push_back(painter()->transform().mapRect(r)); }
};

// A device of a list's viewport size and resolution that records instead of drawing, so that a row is
// measured exactly as it is painted on screen.
class RecordingDevice : public QPaintDevice
{
public:
    explicit RecordingDevice(const QWidget *like)
        : m_like(like)
    {
    }
    QPaintEngine *paintEngine() const override { return &m_engine; }
    RecordingEngine &engine() { return m_engine; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return m_like->width();
        case PdmHeight:
            return m_like->height();
        case PdmWidthMM:
            return m_like->widthMM();
        case PdmHeightMM:
            return m_like->heightMM();
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
            return m_like->logicalDpiX();
        case PdmDpiY:
            return m_like->logicalDpiY();
        case PdmPhysicalDpiX:
            return m_like->physicalDpiX();
        case PdmPhysicalDpiY:
            return m_like->physicalDpiY();
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    const QWidget *m_like;
    mutable RecordingEngine m_engine;
};

// The view's own option for a row (its font, state and widget), as it hands it to its delegate.
struct OptionOpener : QAbstractItemView
{
    using QAbstractItemView::initViewItemOption;
};

QString shortText(const QString &text)
{
    return text.size() > 24 ? text.left(24) + QChar(0x2026) : text;
}

QString boxText(const QRectF &r)
{
    return QStringLiteral("(%1..%2)").arg(qRound(r.left())).arg(qRound(r.right()));
}

// Paints each seen row of the view through its delegate and reports content under a scroll bar,
// content past the list's seen width, a text cut by its frame instead of elided and a text running
// under a picture of its row: each kind once per list, with the first row that shows it.
void auditPaintedRows(const QAbstractItemView *view, const std::vector<Row> &rows, std::vector<Fault> &faults)
{
    QWidget *port = view->viewport();
    QWidget *window = port->window();
    const QRect seen = visibleRect(port);
    QList<QRect> bars;
    for (const QScrollBar *bar : window->findChildren<QScrollBar *>()) {
        // A bar of a screen that another lies over is drawn over nothing of the screen in front; and only a
        // bar of the list or of an area it scrolls in lies over its rows' content: a popup's own bar (a
        // letter index laid over the list) covers the rows along with the rest of the popup.
        const auto *area = qobject_cast<const QAbstractScrollArea *>(
            bar->parentWidget() ? bar->parentWidget()->parentWidget() : nullptr);
        if (area && area != view && !area->isAncestorOf(view))
            continue;
        if (bar->orientation() == Qt::Vertical && bar->isVisible() && bar->window() == window && isSeen(bar))
            bars << visibleRect(bar);
    }
    const QPoint origin = toWindow(port, QPoint(0, 0));
    // One fault per kind and list, naming the first row that has it and how many more do.
    std::map<QString, std::pair<Fault, int>> found;
    int checked = 0;
    for (const Row &row : rows) {
        if (++checked > 40)
            break;
        const QModelIndex index = view->indexAt(port->mapFrom(window, row.rect.center()));
        QAbstractItemDelegate *delegate = index.isValid() ? view->itemDelegateForIndex(index) : nullptr;
        if (!delegate)
            continue;
        QStyleOptionViewItem option;
        (view->*(&OptionOpener::initViewItemOption))(&option);
        option.rect = view->visualRect(index);
        RecordingDevice device(port);
        paintedtext::Recording meant;
        {
            QPainter painter(&device);
            delegate->paint(&painter, option, index);
        }
        const RecordingEngine &drawn = device.engine();
        const double rowArea = double(option.rect.width()) * option.rect.height();
        // The row's small pictures together (a whole-row background is not one of them: a text on it may
        // still run into an icon).
        QRegion pictures;
        for (const QRectF &picture : drawn.pictures) {
            if (picture.width() * picture.height() < rowArea / 2)
                pictures += picture.toAlignedRect();
        }
        const auto inWindow = [&](const QRectF &r) { return r.translated(origin).toAlignedRect(); };
        // The first of each kind of fault in this row.
        std::map<QString, QString> inRow;
        const auto note = [&](const QString &kind, const QString &detail) { inRow.try_emplace(kind, detail); };
        const auto check = [&](const QRectF &box, const QString &what) {
            // Half a pixel either way is anti-aliasing, not a cut.
            const QRect at = inWindow(box.adjusted(1, 0, -1, 0));
            if (at.width() <= 0)
                return;
            for (const QRect &bar : bars) {
                if (bar.intersects(at)) {
                    note(QStringLiteral("scrollbar"),
                        QStringLiteral("%1 %2 lies under the scroll bar %3").arg(what, boxText(at), boxText(bar)));
                    return;
                }
            }
            if (at.left() < seen.left() || at.right() > seen.right())
                note(QStringLiteral("cut"),
                    QStringLiteral("%1 %2 reaches past the list's seen width %3").arg(what, boxText(at), boxText(seen)));
        };
        // What the shared painters meant to write: a text they lost part of without "…" is clipped even
        // where every glyph they drew fits (a line that wrapped and was left out).
        for (const paintedtext::Entry &entry : meant.entries()) {
            if (const QString cut = paintedtext::cutOf(entry); !cut.isEmpty())
                note(QStringLiteral("clipped"), QStringLiteral("the painted text ") + cut);
        }
        for (const QRectF &picture : drawn.pictures) {
            // A row's background may run past the row; what stands on it may not.
            if (picture.width() * picture.height() < rowArea / 2)
                check(picture, QStringLiteral("a picture"));
        }
        for (const PaintedText &text : drawn.texts) {
            const QString what = QStringLiteral("the text \"%1\"").arg(shortText(text.text));
            if (text.shown.isEmpty() || text.shown.left() > text.box.left() + 1
                || text.shown.right() < text.box.right() - 1) {
                note(QStringLiteral("clipped"),
                    QStringLiteral("%1 needs %2, its frame shows %3")
                        .arg(what, boxText(inWindow(text.box)), boxText(inWindow(text.shown))));
                // What its frame lets through is what may lie under a bar.
                if (!text.shown.isEmpty())
                    check(text.shown, what);
            } else {
                check(text.box, what);
            }
            // What the frame lets through must stay clear of the row's pictures (a count may stand
            // inside its bubble, a header's title on its background, which a stretched picture paints
            // in pieces: what lies wholly on pictures stands on them).
            const QRectF inked = text.shown.isEmpty() ? text.box : text.shown;
            const bool onPictures = (QRegion(inked.adjusted(1, 1, -1, -1).toAlignedRect()) - pictures).isEmpty();
            for (const QRectF &picture : drawn.pictures) {
                const QRectF both = picture & inked.adjusted(1, 1, -1, -1);
                if (picture.width() * picture.height() < rowArea / 2 && !both.isEmpty() && !onPictures) {
                    note(QStringLiteral("overlap"),
                        QStringLiteral("%1 %2 runs under a picture %3")
                            .arg(what, boxText(inWindow(inked)), boxText(inWindow(picture))));
                }
            }
        }
        for (const auto &[kind, detail] : inRow) {
            auto [at, inserted] = found.try_emplace(kind,
                Fault { kind, describe(view) + QStringLiteral(" row \"%1\"").arg(shortText(row.text)), detail, row.rect },
                0);
            if (!inserted)
                ++at->second.second;
        }
    }
    for (auto &[kind, fault] : found) {
        if (fault.second > 0)
            fault.first.detail += QStringLiteral(" (and %1 more rows)").arg(fault.second);
        faults.push_back(fault.first);
    }
}

// A row of a column: one of at least three widgets of a class, one above the other in a vertical layout.
// (The controls of a bar may be laid out smaller than their padding asks and still show whole.)
bool isRowOfColumn(const QWidget *w, const QLayout *layout)
{
    const auto *column = qobject_cast<const QBoxLayout *>(layout);
    if (!column || column->indexOf(w) < 0
        || (column->direction() != QBoxLayout::TopToBottom && column->direction() != QBoxLayout::BottomToTop))
        return false;
    int alike = 0;
    for (int i = 0; i < column->count(); ++i) {
        const QWidget *other = column->itemAt(i)->widget();
        alike += other && other->metaObject() == w->metaObject() ? 1 : 0;
    }
    return alike >= 3;
}

// Where the list's last row stands, in its viewport's coordinates, once the list is scrolled as far
// down as it goes; nothing when it has no rows.
std::optional<int> lastRowBottomScrolledDown(const QAbstractItemView *view)
{
    const QAbstractItemModel *model = view->model();
    const QModelIndex root = view->rootIndex();
    if (!model || model->rowCount(root) == 0)
        return std::nullopt;
    QModelIndex last = model->index(model->rowCount(root) - 1, 0, root);
    // A sectioned list ends with its last section's last row.
    while (model->rowCount(last) > 0 && !view->visualRect(model->index(model->rowCount(last) - 1, 0, last)).isEmpty())
        last = model->index(model->rowCount(last) - 1, 0, last);
    const QRect at = view->visualRect(last);
    if (at.isEmpty())
        return std::nullopt;
    const QScrollBar *bar = view->verticalScrollBar();
    const int left = bar->maximum() - bar->value();
    // Scrolled by rows, the bar's steps are rows of this one's height.
    const int perStep = view->verticalScrollMode() == QAbstractItemView::ScrollPerItem ? at.height() : 1;
    return at.bottom() - left * perStep;
}

// A list whose viewport runs past what is seen of it (below the window or its page): the rows scrolled
// into its hidden part can never be reached.
QString unscrollable(const QAbstractItemView *view)
{
    // A list laid out at its full height in a page that scrolls is scrolled by that page.
    if (scrollerAround(view).port)
        return {};
    const QWidget *port = view->viewport();
    const QRect seen = visibleRect(port);
    if (seen.isEmpty())
        return {};
    const int seenBottom = port->mapFrom(port->window(), seen.bottomLeft()).y();
    const std::optional<int> last = lastRowBottomScrolledDown(view);
    if (!last || *last <= seenBottom + 1)
        return {};
    return QStringLiteral("scrolled to its end, its last row ends at %1 px of its viewport, %2 px below what is seen")
        .arg(*last)
        .arg(*last - seenBottom);
}

} // namespace

QString screenOf(const QWidget *widget)
{
    for (const QWidget *p = widget; p; p = p->parentWidget()) {
        if (p->inherits("ViewController") && !inheritsAny(p, { "NavigationStack", "TabBarController" }))
            return QString::fromLatin1(p->metaObject()->className());
    }
    return QStringLiteral("-");
}

QString shownText(const QWidget *widget)
{
    if (auto *label = qobject_cast<const QLabel *>(widget)) {
        const bool rich = label->textFormat() == Qt::RichText
            || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        return rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
    }
    if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (auto *field = qobject_cast<const QLineEdit *>(widget)) {
        if (field->text().isEmpty())
            return field->placeholderText();
        // A password field is read as the dots it shows, never as the password (nor its length).
        return field->echoMode() == QLineEdit::Normal ? field->text() : QStringLiteral("●●●●●●");
    }
    if (auto *edit = qobject_cast<const QTextEdit *>(widget))
        return edit->toPlainText();
    if (auto *edit = qobject_cast<const QPlainTextEdit *>(widget))
        return edit->toPlainText();
    // Styled text has no plain text underneath; its string is the label's accessible name.
    if (auto *label = qobject_cast<const TzAttributedLabel *>(widget))
        return label->text().isEmpty() ? label->accessibleName() : label->text();
    return {};
}

QString describe(const QWidget *widget)
{
    if (!widget)
        return QStringLiteral("(nothing)");
    QString out = screenOf(widget) + u'/' + QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        out += u'#' + widget->objectName();
    QString text = shownText(widget).simplified();
    if (!text.isEmpty()) {
        if (text.size() > 24)
            text = text.left(24) + QChar(0x2026);
        out += QStringLiteral(" \"%1\"").arg(text);
    }
    return out;
}

QWidget *widgetAt(QWidget *window, QPoint point)
{
    if (QWidget *hit = QApplication::widgetAt(window->mapToGlobal(point)))
        return hit;
    if (!window->rect().contains(point))
        return nullptr;
    QWidget *child = window->childAt(point);
    return child ? child : window;
}

QRect visibleRect(const QWidget *widget)
{
    if (!widget->isVisible())
        return {};
    QRect r(toWindow(widget, QPoint(0, 0)), widget->size());
    for (const QWidget *p = widget->parentWidget(); p; p = p->parentWidget()) {
        r &= QRect(toWindow(p, QPoint(0, 0)), p->size());
        if (p->isWindow())
            break;
    }
    return r;
}

bool isSeen(const QWidget *widget)
{
    const QRect seen = visibleRect(widget);
    if (seen.isEmpty())
        return false;
    const QWidget *window = widget->window();
    const double windowArea = double(window->width()) * window->height();
    for (const QWidget *a = widget; a && !a->isWindow(); a = a->parentWidget()) {
        const QWidget *parent = a->parentWidget();
        const QObjectList &siblings = parent->children();
        for (qsizetype i = siblings.indexOf(const_cast<QWidget *>(a)) + 1; i < siblings.size(); ++i) {
            auto *s = qobject_cast<const QWidget *>(siblings.at(i));
            if (!s || !s->isVisible() || s->isWindow() || s->testAttribute(Qt::WA_TransparentForMouseEvents))
                continue;
            const QRect over(toWindow(s, QPoint(0, 0)), s->size());
            if (double(over.width()) * over.height() >= kOverlayShare * windowArea && over.contains(seen))
                return false;
        }
    }
    return true;
}

bool isTappable(const QWidget *widget)
{
    if (qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QLineEdit *>(widget)
        || qobject_cast<const QAbstractSlider *>(widget) || qobject_cast<const QComboBox *>(widget))
        return true;
    return std::any_of(std::begin(kTappableClasses), std::end(kTappableClasses),
        [widget](const char *name) { return widget->inherits(name); });
}

QList<QWidget *> seenWidgets(QWidget *window)
{
    QList<QWidget *> out;
    const QList<QWidget *> all = window->findChildren<QWidget *>();
    for (QWidget *w : all) {
        // Dialogs parented to the window are windows of their own, seen and audited as such.
        if (!w->isWindow() && w->window() == window && isSeen(w))
            out.append(w);
    }
    return out;
}

std::vector<Row> seenRows(const QAbstractItemView *view)
{
    std::vector<Row> rows;
    const QAbstractItemModel *model = view->model();
    if (!model)
        return rows;
    const QRect port = visibleRect(view->viewport());
    const QModelIndex root = view->rootIndex();
    const int recordRole = model->roleNames().key(QByteArrayLiteral("record"), -1);
    const auto add = [&](const QModelIndex &index) {
        const QRect r(toWindow(view->viewport(), view->visualRect(index).topLeft()), view->visualRect(index).size());
        if (r.isEmpty() || !port.contains(r.center()))
            return;
        QStringList texts;
        for (int role : { int(Qt::DisplayRole), int(Qt::AccessibleTextRole), int(Qt::ToolTipRole) }) {
            const QString t = index.data(role).toString();
            if (!t.isEmpty() && !texts.contains(t))
                texts << t;
        }
        for (int role = Qt::UserRole; role < Qt::UserRole + 16; ++role) {
            const QVariant v = index.data(role);
            if (v.typeId() == QMetaType::QString && !v.toString().isEmpty() && !texts.contains(v.toString()))
                texts << v.toString();
        }
        rows.push_back({ texts.join(u'\t'), r, recordRole < 0 ? QString() : index.data(recordRole).toString() });
    };
    for (int row = 0; row < model->rowCount(root) && rows.size() < 200; ++row) {
        const QModelIndex index = model->index(row, 0, root);
        add(index);
        // One level of children (sectioned lists); collapsed sections have no visual rectangle.
        for (int child = 0; child < model->rowCount(index) && rows.size() < 200; ++child)
            add(model->index(child, 0, index));
    }
    return rows;
}

std::vector<Fault> audit(QWidget *window)
{
    std::vector<Fault> faults;
    const QRect bounds = window->rect();
    const auto hitFault = [&](QWidget *target, const QRect &area, const QString &what) {
        const QPoint centre = area.center();
        QWidget *hit = widgetAt(window, centre);
        if (hit != target && !target->isAncestorOf(hit))
            faults.push_back({ QStringLiteral("covered"), describe(target),
                QStringLiteral("%1 at (%2,%3) lands on %4")
                    .arg(what)
                    .arg(centre.x())
                    .arg(centre.y())
                    .arg(describe(hit)),
                area });
    };
    // Rows of a layout that has less height than they need, per layout: the first and how many.
    std::map<const QLayout *, std::pair<Fault, int>> squeezed;
    for (QWidget *w : seenWidgets(window)) {
        const QRect seen = visibleRect(w);
        if (QLayout *layout = w->parentWidget()->layout(); isRowOfColumn(w, layout)) {
            // The height the layout gives it where it has the room (its size policy's answer).
            const int wanted = QWidgetItem(w).sizeHint().height();
            if (w->height() < wanted - 1) {
                auto [at, inserted] = squeezed.try_emplace(layout,
                    Fault { QStringLiteral("squeezed"), describe(w),
                        QStringLiteral("laid out %1 px high, needs %2").arg(w->height()).arg(wanted), visibleRect(w) },
                    0);
                if (!inserted)
                    ++at->second.second;
            }
        }
        const QRect whole(toWindow(w, QPoint(0, 0)), w->size());
        // A control made transparent for the mouse is a picture on purpose; what lies under it takes taps.
        if (w->isEnabled() && isTappable(w) && !w->testAttribute(Qt::WA_TransparentForMouseEvents))
            hitFault(w, seen, QStringLiteral("a click"));
        if (auto *view = qobject_cast<QAbstractItemView *>(w); view && view->isEnabled()) {
            int checked = 0;
            const std::vector<Row> rows = seenRows(view);
            for (const Row &row : rows) {
                if (++checked > 40)
                    break;
                hitFault(view->viewport(), row.rect & seen, QStringLiteral("a click on row \"%1\"").arg(row.text.left(20)));
            }
            auditPaintedRows(view, rows, faults);
            if (const QString cause = unscrollable(view); !cause.isEmpty())
                faults.push_back({ QStringLiteral("unscrollable"), describe(view), cause, seen });
        }
        // Every on/off setting of the app is a switch; a tick box is one drawn by the platform's style.
        if (qobject_cast<QCheckBox *>(w))
            faults.push_back({ QStringLiteral("switch"), describe(w), QStringLiteral("an on/off setting drawn as a tick box"),
                whole });
        QString clip;
        if (auto *label = qobject_cast<QLabel *>(w))
            clip = labelClip(label);
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            clip = buttonClip(button);
        else if (auto *styled = qobject_cast<TzAttributedLabel *>(w))
            clip = styledClip(styled);
        if (!clip.isEmpty())
            faults.push_back({ QStringLiteral("clipped"), describe(w), clip, whole });
        if (const Scroller scroller = scrollerAround(w); scroller.port) {
            const QRect page = wholeRect(scroller.port);
            const QWidget *parent = w->parentWidget();
            // The outermost widget past the page's sides stands for everything inside it; the first of its
            // innermost parts that reaches furthest out is named too (a text that wraps follows the width it
            // is given, so it is never the cause).
            if (!scroller.sideways && pastSides(inkRect(w), page)
                && (parent == scroller.port || !pastSides(wholeRect(parent), page))) {
                const auto beyond = [&](const QWidget *x) {
                    const QRect r = inkRect(x);
                    return r.isNull() ? 0 : std::max(page.left() - r.left(), r.right() - page.right());
                };
                const QWidget *widest = w;
                int furthest = 0;
                for (const QWidget *inner : w->findChildren<QWidget *>()) {
                    const auto *label = qobject_cast<const QLabel *>(inner);
                    if (!inner->isVisible() || (label && label->wordWrap())
                        || !inner->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).isEmpty())
                        continue;
                    if (const int out = beyond(inner); out > furthest) {
                        furthest = out;
                        widest = inner;
                    }
                }
                faults.push_back({ QStringLiteral("wide"), describe(w),
                    QStringLiteral("(%1..%2) reaches past the sides (%3..%4) of a page that does not scroll sideways%5")
                        .arg(whole.left())
                        .arg(whole.right())
                        .arg(page.left())
                        .arg(page.right())
                        .arg(widest == w ? QString() : QStringLiteral("; furthest out: ") + describe(widest)),
                    whole });
            }
            continue;
        }
        const QWidget *parent = w->parentWidget();
        const bool parentInside = parent == window
            || bounds.contains(QRect(toWindow(parent, QPoint(0, 0)), parent->size()));
        if (!bounds.contains(whole)) {
            // The outermost widget past the edge stands for everything inside it.
            if (!parentInside)
                continue;
            faults.push_back({ QStringLiteral("outside"), describe(w),
                QStringLiteral("(%1,%2 %3x%4) reaches past the window")
                    .arg(whole.x())
                    .arg(whole.y())
                    .arg(whole.width())
                    .arg(whole.height()),
                whole });
        } else if ((isTappable(w) || !shownText(w).isEmpty()) && seen != whole) {
            // Part of a control or text is clipped away by a widget around it that is too small.
            faults.push_back({ QStringLiteral("cut"), describe(w),
                QStringLiteral("only (%1,%2 %3x%4) of (%5,%6 %7x%8) is seen")
                    .arg(seen.x())
                    .arg(seen.y())
                    .arg(seen.width())
                    .arg(seen.height())
                    .arg(whole.x())
                    .arg(whole.y())
                    .arg(whole.width())
                    .arg(whole.height()),
                whole });
        }
    }
    for (auto &[layout, fault] : squeezed) {
        if (fault.second > 0)
            fault.first.detail += QStringLiteral(" (and %1 more rows)").arg(fault.second);
        faults.push_back(fault.first);
    }
    return faults;
}

} // namespace widgetaudit
