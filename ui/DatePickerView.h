#pragma once

#include <QDate>

#include "ui/PickerView.h"

// A date wheel in the Chinese order: year, month and day columns ("1985年", "1月", "1日"). The day
// column follows the month chosen (28 to 31 rows), and a choice outside the allowed range springs back
// to its nearest end, as a date picker does.
class DatePickerView : public PickerView, private PickerViewDataSource, private PickerViewDelegate
{
    Q_OBJECT
public:
    explicit DatePickerView(QWidget *parent = nullptr);
    using PickerView::numberOfRowsInComponent;

    QDate selectedDate() const { return m_date; }
    // Clamped into the allowed range.
    void setSelectedDate(const QDate &date);
    QDate minimumDate() const { return m_minimum; }
    QDate maximumDate() const { return m_maximum; }
    void setMinimumDate(const QDate &date);
    void setMaximumDate(const QDate &date);

    enum Column { YearColumn = 0, MonthColumn = 1, DayColumn = 2 };

signals:
    void dateChanged(const QDate &date);

private:
    int numberOfComponentsInPickerView(PickerView *picker) override;
    int numberOfRowsInComponent(PickerView *picker, int component) override;
    QString titleForRow(PickerView *picker, int row, int component) override;
    void didSelectRow(PickerView *picker, int row, int component) override;

    QDate clamped(const QDate &date) const;
    void showDate();

    QDate m_minimum { 1900, 1, 1 };
    QDate m_maximum { 2100, 12, 31 };
    QDate m_date = QDate::currentDate();
};
