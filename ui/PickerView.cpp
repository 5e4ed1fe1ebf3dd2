/*
 * Draws columns of rows that turn under a fixed band, and connects them to a data source and a
 * delegate. A reload matches the number of wheels to the source and copies the titles into each,
 * so later painting and hit tests use that copy and not the source. User input in a wheel ends in
 * pick(), which moves the row into the band and emits rowPicked, and the view passes that on to
 * the delegate with the column's index. Selections made from code take setCurrentRow() instead,
 * which emits nothing.
 */
#include "ui/PickerView.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "ui/TapGate.h"

#include <algorithm>
#include <cmath>

namespace {

// A press that moved further than this turns the wheel instead of picking the row under it.
constexpr double kWheelTapSlop = 6;
constexpr int kFontPixels = 18;

} // namespace

PickerWheel::PickerWheel(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setMinimumHeight(kRowHeight);
    m_gate = new TapGate(this, this);
}

bool PickerWheel::takesTaps() const
{
    return m_gate->takesTaps();
}

void PickerWheel::setTitles(const QStringList &titles)
{
    // Other rows under the same spot (a province's cities after another's) wait to be seen again.
    if (titles != m_titles)
        m_gate->unseen();
    m_titles = titles;
    // The selection keeps its index, not its title: row 7 becomes row 4 when only 5 rows remain. A
    // wheel that was empty goes from -1 to row 0.
    m_current = m_titles.isEmpty() ? -1 : std::clamp(m_current, 0, int(m_titles.size()) - 1);
    // The offset is reset with the selection, so a reload also drops whatever a drag in progress
    // had turned.
    m_offset = std::max(0, m_current) * double(kRowHeight);
    update();
}

void PickerWheel::setCurrentRow(int row)
{
    if (row < 0 || row >= count())
        return;
    m_current = row;
    m_offset = row * double(kRowHeight);
    update();
}

void PickerWheel::setShowsBand(bool shows)
{
    m_showsBand = shows;
    update();
}

QRect PickerWheel::bandRect() const
{
    return QRect(0, (height() - kRowHeight) / 2, width(), kRowHeight);
}

QRect PickerWheel::rowRect(int row) const
{
    // With a height of 180 the band's top is 72. At offset 72 row 2 gives 72 + 72 - 72 = 72, in
    // the band, and row 3 gives 108, just below it.
    const int top = bandRect().top() + int(std::lround(row * double(kRowHeight) - m_offset));
    return QRect(0, top, width(), kRowHeight);
}

double PickerWheel::maxOffset() const
{
    return std::max(0, count() - 1) * double(kRowHeight);
}

void PickerWheel::pick(int row)
{
    if (count() == 0)
        return;
    // Clamping lets callers step past either end and stay on the last valid row. The signal goes
    // out even when the row does not change.
    row = std::clamp(row, 0, count() - 1);
    setCurrentRow(row);
    emit rowPicked(row);
}

void PickerWheel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect band = bandRect();
    if (m_showsBand) {
        painter.fillRect(band, QColor(0, 0, 0, 10));
        painter.setPen(QColor(0xc8, 0xc8, 0xcc));
        painter.drawLine(band.topLeft(), band.topRight());
        painter.drawLine(band.bottomLeft(), band.bottomRight());
    }
    QFont font = painter.font();
    font.setPixelSize(kFontPixels);
    painter.setFont(font);
    // The range is wider than what shows, so partly visible rows are never missed: at height 180
    // and offset 360 it runs from 7 to 16 while rows 8 to 12 are in view. The bounds on the row
    // count also make the loop skip an empty wheel.
    const int first = std::max(0, int(std::floor((m_offset - band.top()) / kRowHeight)) - 1);
    const int last = std::min(count() - 1, int(std::ceil((m_offset + height()) / kRowHeight)) + 1);
    for (int row = first; row <= last; ++row) {
        const QRect r = rowRect(row);
        // Rows fade with their distance from the band, as on a turning drum.
        const double distance
            = std::abs(r.center().y() - band.center().y()) / double(std::max(1, height() / 2));
        // A row is black only while it sits exactly in the band, so during a drag the selected row
        // loses the emphasis as soon as it leaves the centre.
        const bool selected = row == m_current && r.center().y() == band.center().y();
        QColor colour = selected ? QColor(Qt::black) : QColor(0x33, 0x33, 0x33);
        // At height 180 the row next to the band is 36 / 90 = 0.4 away and gets an alpha of 0.76.
        // The lower limit of 0.25 keeps far rows visible.
        colour.setAlphaF(std::clamp(1.0 - 0.6 * distance, 0.25, 1.0));
        painter.setPen(colour);
        painter.drawText(r, Qt::AlignCenter, m_titles.at(row));
    }
}

void PickerWheel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_dragged = false;
    m_pressY = event->position().y();
    m_pressOffset = m_offset;
}

void PickerWheel::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const double dy = event->position().y() - m_pressY;
    if (std::abs(dy) >= kWheelTapSlop)
        m_dragged = true;
    // Once set, the flag holds until the next press, so a drag that returns to its starting point
    // still ends as a drag and not as a click.
    if (m_dragged) {
        // The offset is worked out from the press, not from the previous move, so nothing
        // accumulates, even after being held at an end. The selection stays unchanged until the
        // release.
        m_offset = std::clamp(m_pressOffset - dy, 0.0, maxOffset());
        update();
    }
}

void PickerWheel::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    if (m_dragged) {
        // Rounds to the nearest row: an offset of 100 is 2.78 rows and settles on row 3.
        pick(int(std::lround(m_offset / kRowHeight)));
        return;
    }
    // A click: the row under the pointer comes into the band.
    const double fromBand = event->position().y() - bandRect().top();
    // With the band's top at 72 and an offset of 72, a click at y 120 gives (72 + 48) / 36 = 3.33,
    // row 3. Rounding down matters above the first row: -0.5 must become -1 and be ignored, where
    // a plain cast would give row 0.
    const int row = int(std::floor((m_offset + fromBand) / kRowHeight));
    if (row >= 0 && row < count())
        pick(row);
}

void PickerWheel::wheelEvent(QWheelEvent *event)
{
    // Fine-grained wheels send less than a full step of 120, so the rest is carried over: three
    // turns of 50 make one step and leave 30. A positive turn moves towards lower rows.
    m_wheelRemainder += event->angleDelta().y();
    const int steps = m_wheelRemainder / 120;
    m_wheelRemainder -= steps * 120;
    if (steps != 0 && count() > 0)
        pick(std::max(0, m_current) - steps);
    event->accept();
}

PickerView::PickerView(QWidget *parent)
    : QWidget(parent)
{
    auto *box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
}

void PickerView::setShowsSelectionIndicator(bool shows)
{
    m_showsIndicator = shows;
    for (PickerWheel *column : std::as_const(m_columns))
        column->setShowsBand(shows);
}

int PickerView::numberOfRowsInComponent(int component) const
{
    return component >= 0 && component < m_columns.size() ? m_columns.at(component)->count() : 0;
}

void PickerView::reloadAllComponents()
{
    const int count = m_dataSource ? std::max(0, m_dataSource->numberOfComponentsInPickerView(this)) : 0;
    // Columns leave and join only at the end, so the index each remaining column's connection
    // captured stays correct.
    while (m_columns.size() > count)
        delete m_columns.takeLast();
    while (m_columns.size() < count) {
        auto *column = new PickerWheel(this);
        column->setShowsBand(m_showsIndicator);
        // Taken before the column is appended, so it equals the position the column is about to
        // get.
        const int component = int(m_columns.size());
        connect(column, &PickerWheel::rowPicked, this, [this, component](int row) {
            if (m_delegate)
                m_delegate->didSelectRow(this, row, component);
        });
        layout()->addWidget(column);
        m_columns << column;
    }
    for (int c = 0; c < count; ++c)
        fillColumn(c);
}

void PickerView::reloadComponent(int component)
{
    if (component >= 0 && component < m_columns.size())
        fillColumn(component);
}

void PickerView::fillColumn(int component)
{
    PickerWheel *column = m_columns.at(component);
    const int rows = m_dataSource ? std::max(0, m_dataSource->numberOfRowsInComponent(this, component)) : 0;
    QStringList titles;
    titles.reserve(rows);
    // Without a delegate the rows still exist and count, with empty titles.
    for (int row = 0; row < rows; ++row)
        titles << (m_delegate ? m_delegate->titleForRow(this, row, component) : QString());
    column->setTitles(titles);
}

// The animation flag is unused: the wheel jumps to the row. The delegate is not told.
void PickerView::selectRow(int row, int component, bool)
{
    if (component < 0 || component >= m_columns.size())
        return;
    m_columns.at(component)->setCurrentRow(row);
}

int PickerView::selectedRowInComponent(int component) const
{
    if (component < 0 || component >= m_columns.size())
        return -1;
    return m_columns.at(component)->currentRow();
}

QString PickerView::titleAt(int row, int component) const
{
    if (component < 0 || component >= m_columns.size())
        return {};
    return m_columns.at(component)->title(row);
}

void PickerView::userSelectRow(int row, int component)
{
    // The row is checked here as well, because selectRow() drops a bad one silently and the
    // delegate would then hear of a selection that never happened.
    if (component < 0 || component >= m_columns.size() || row < 0 || row >= m_columns.at(component)->count())
        return;
    selectRow(row, component, true);
    if (m_delegate)
        m_delegate->didSelectRow(this, row, component);
}
