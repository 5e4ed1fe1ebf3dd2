/*
 * Serves as its own data source and delegate for a three-column wheel whose rows are computed from
 * m_date and the two limits. A turn of the wheel goes through didSelectRow to setSelectedDate,
 * which clamps the date, stores it, sets the columns again and emits dateChanged if it differs.
 */
#include "ui/DatePickerView.h"

#include <QString>

#include <algorithm>

DatePickerView::DatePickerView(QWidget *parent)
    : PickerView(parent)
{
    setShowsSelectionIndicator(true);
    setDataSource(this);
    setDelegate(this);
    reloadAllComponents();
    showDate();
}

QDate DatePickerView::clamped(const QDate &date) const
{
    // An invalid date leaves the selection as it is.
    if (!date.isValid())
        return m_date;
    return std::clamp(date, m_minimum, std::max(m_minimum, m_maximum));
}

void DatePickerView::setSelectedDate(const QDate &date)
{
    const QDate shown = clamped(date);
    const bool changed = shown != m_date;
    // Stored before showDate, which reads m_date for the day count and the rows to select.
    m_date = shown;
    // Runs even when the date is unchanged, so a wheel turned past a limit goes back.
    showDate();
    if (changed)
        emit dateChanged(m_date);
}

void DatePickerView::setMinimumDate(const QDate &date)
{
    if (!date.isValid())
        return;
    m_minimum = date;
    // Keeps the minimum at or below the maximum by moving the other limit along; setMaximumDate
    // does the reverse.
    m_maximum = std::max(m_maximum, m_minimum);
    // Year rows count from the minimum, so a new limit changes their number and titles.
    reloadComponent(YearColumn);
    setSelectedDate(m_date);
}

void DatePickerView::setMaximumDate(const QDate &date)
{
    if (!date.isValid())
        return;
    m_maximum = date;
    m_minimum = std::min(m_minimum, m_maximum);
    reloadComponent(YearColumn);
    setSelectedDate(m_date);
}

void DatePickerView::showDate()
{
    // The day column's length depends on the month shown.
    reloadComponent(DayColumn);
    // Rows start at 0: with a minimum in 1900, the year 1985 is row 85.
    selectRow(m_date.year() - m_minimum.year(), YearColumn, false);
    selectRow(m_date.month() - 1, MonthColumn, false);
    selectRow(m_date.day() - 1, DayColumn, false);
}

int DatePickerView::numberOfComponentsInPickerView(PickerView *)
{
    return 3;
}

int DatePickerView::numberOfRowsInComponent(PickerView *, int component)
{
    switch (component) {
    case YearColumn:
        return m_maximum.year() - m_minimum.year() + 1;
    case MonthColumn:
        return 12;
    case DayColumn:
        return m_date.daysInMonth();
    default:
        return 0;
    }
}

QString DatePickerView::titleForRow(PickerView *, int row, int component)
{
    switch (component) {
    case YearColumn:
        return QStringLiteral("%1年").arg(m_minimum.year() + row);
    case MonthColumn:
        return QStringLiteral("%1月").arg(row + 1);
    case DayColumn:
        return QStringLiteral("%1日").arg(row + 1);
    default:
        return QString();
    }
}

void DatePickerView::didSelectRow(PickerView *, int row, int component)
{
    int year = m_date.year();
    int month = m_date.month();
    int day = m_date.day();
    if (component == YearColumn)
        year = m_minimum.year() + row;
    else if (component == MonthColumn)
        month = row + 1;
    else if (component == DayColumn)
        day = row + 1;
    // The 31st of a shorter month becomes its last day.
    day = std::min(day, QDate(year, month, 1).daysInMonth());
    // Without the cut above, turning 31 January 1985 to February would make an invalid date and
    // clamped would keep January; with it the day becomes 28.
    setSelectedDate(QDate(year, month, day));
}
