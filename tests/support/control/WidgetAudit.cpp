#include "tests/support/control/WidgetAudit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocumentFragment>
#include <QTextEdit>

#include <algorithm>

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

// Whether a scroll area's viewport (or the app's paging view) lies around the widget: it may then be
// scrolled into view.
bool insideScrollViewport(const QWidget *w)
{
    for (const QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
        if (p->inherits("PagingScrollView"))
            return true;
        if (auto *area = qobject_cast<const QAbstractScrollArea *>(p->parentWidget()); area && area->viewport() == p)
            return true;
    }
    return false;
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

QPoint toWindow(const QWidget *w, QPoint p)
{
    return w->mapTo(w->window(), p);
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
        rows.push_back({ texts.join(u'\t'), r });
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
        QWidget *hit = QApplication::widgetAt(window->mapToGlobal(centre));
        if (hit != target && !target->isAncestorOf(hit))
            faults.push_back({ QStringLiteral("covered"), describe(target),
                QStringLiteral("%1 at (%2,%3) lands on %4")
                    .arg(what)
                    .arg(centre.x())
                    .arg(centre.y())
                    .arg(describe(hit)),
                area });
    };
    for (QWidget *w : seenWidgets(window)) {
        const QRect seen = visibleRect(w);
        const QRect whole(toWindow(w, QPoint(0, 0)), w->size());
        // A control made transparent for the mouse is a picture on purpose; what lies under it takes taps.
        if (w->isEnabled() && isTappable(w) && !w->testAttribute(Qt::WA_TransparentForMouseEvents))
            hitFault(w, seen, QStringLiteral("a click"));
        if (auto *view = qobject_cast<QAbstractItemView *>(w); view && view->isEnabled()) {
            int checked = 0;
            for (const Row &row : seenRows(view)) {
                if (++checked > 40)
                    break;
                hitFault(view->viewport(), row.rect & seen, QStringLiteral("a click on row \"%1\"").arg(row.text.left(20)));
            }
        }
        QString clip;
        if (auto *label = qobject_cast<QLabel *>(w))
            clip = labelClip(label);
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            clip = buttonClip(button);
        if (!clip.isEmpty())
            faults.push_back({ QStringLiteral("clipped"), describe(w), clip, whole });
        if (insideScrollViewport(w))
            continue;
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
    return faults;
}

} // namespace widgetaudit
