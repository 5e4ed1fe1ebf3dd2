/*
 * Builds action sheets for choosing a gender, a birthday or a province and city, and passes the
 * confirmed choice to the delegate as text. playActionSheet creates the picker, marks the sheet
 * with its type and hands it to the delegate to show; the dismissal callback reads that mark to
 * know which picker to ask. The gender and location pickers fetch their rows back from this
 * object. m_firstRow names the province whose cities fill the second column, so it must be set
 * before that column is loaded.
 */
#include "ui/PickerBind.h"

#include <QDebug>

#include "ui/Image.h"
#include "ui/MainScreen.h"
#include "ui/RegionTable.h"

const QDate PickerBind::kEarliestBirthday(1900, 1, 1);

namespace {

constexpr int kSheetWidth = MainScreen::kWidth;

bool isLocationTag(int tag)
{
    return tag == PickerBind::LocPickerTag || tag == PickerBind::LocPickerUserInfoTag;
}

} // namespace

void PickerBind::loadElement()
{
    // -1 means that no province is chosen yet. m_cities is rebuilt in step with m_province, so one
    // index serves both lists.
    m_firstRow = -1;
    m_sexArr = { QStringLiteral("男"), QStringLiteral("女") };
    m_province = RegionTable::provinces();
    m_cities.clear();
    for (int i = 0; i < m_province.size(); ++i)
        m_cities << RegionTable::cities(i);
}

QString PickerBind::sheetTitle(int type, int from)
{
    // The birthday wheel always says what it asks for, from the profile page too: a sheet of three
    // number columns without a header does not tell what the numbers are for.
    if (type == Birthday)
        return QStringLiteral("请选择您的生日");
    if (from != 0)
        return QString(11, u'\n');
    return QStringLiteral("请选择您的手机号码所在城市，呼叫该城市号码时不加拨IP前缀。") + QString(14, u'\n');
}

void PickerBind::playActionSheet(int type, const QString &value, const QStringList &location, int from)
{
    m_from = from;
    // The gender and location lists are needed by those sheets; a host that forgot to load them
    // still gets working pickers.
    if (type != Birthday && m_province.isEmpty())
        loadElement();
    auto *sheet
        = new ActionSheet(sheetTitle(type, from), this, QStringLiteral("取消"), { QStringLiteral("确定") });
    switch (type) {
    case Gender:
        sheet->addSubview(pickerViewAboutsex(value), QRect(0, 0, 0, 0));
        break;
    case Birthday:
        sheet->addSubview(pickerViewAboutBirth(value), QRect(10, 10, kSheetWidth - 20, 180));
        break;
    case LocationIpDial:
    case LocationProfile:
        sheet->addSubview(
            pickerViewAboutLocation(location, type == LocationIpDial ? LocPickerTag : LocPickerUserInfoTag),
            QRect(10, 50, kSheetWidth - 20, 0));
        break;
    default:
        break;
    }
    // The stored tag is the type plus one, so Gender (0) becomes 1 and Birthday (1) becomes 2. The
    // dismissal callback compares with the same offset; both places must change together.
    if (type >= Gender && type <= LocationProfile)
        sheet->setTag(type + 1);
    if (m_delegete)
        m_delegete->pickerBindshowActionSheet(sheet);
    // A sheet nobody shows is not left behind.
    if (!sheet->parentWidget())
        sheet->deleteLater();
}

PickerView *PickerBind::pickerViewAboutsex(const QString &value)
{
    auto *picker = new PickerView;
    picker->setTag(SexPickerTag);
    picker->setShowsSelectionIndicator(true);
    picker->setDataSource(this);
    picker->setDelegate(this);
    picker->reloadAllComponents();
    // Any value other than "1", an empty one included, selects the second row, 女.
    picker->selectRow(value == QLatin1String("1") ? 0 : 1, 0, true);
    m_sexPiker = picker;
    return picker;
}

DatePickerView *PickerBind::pickerViewAboutBirth(const QString &value)
{
    auto *picker = new DatePickerView;
    picker->setTag(DatePickerTag);
    picker->setMinimumDate(kEarliestBirthday);
    // A birthday cannot lie in the future.
    picker->setMaximumDate(QDate::currentDate());
    // A null value leaves the picker's own date alone, while an empty one or "1970-01-01" starts
    // the wheel at 1985-01-01. Text that does not parse as a date is ignored.
    if (!value.isNull()) {
        const QString text
            = value.isEmpty() || value == QLatin1String("1970-01-01") ? QStringLiteral("1985-01-01") : value;
        const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        if (date.isValid())
            picker->setSelectedDate(date);
    }
    m_datePicker = picker;
    return picker;
}

PickerView *PickerBind::pickerViewAboutLocation(const QStringList &location, int tag)
{
    auto *picker = new PickerView;
    picker->setTag(tag);
    picker->setShowsSelectionIndicator(true);
    picker->setDataSource(this);
    picker->setDelegate(this);
    m_locPicker = picker;
    if (location.size() > 1) {
        // indexOf gives -1 for an unknown name, which becomes row 0. An unknown province thus
        // falls back to the first one, and an unknown city to the first of its province.
        const int p = std::max<int>(0, int(m_province.indexOf(location.at(0))));
        // Set before the reload, because numberOfRowsInComponent and titleForRow answer for the
        // city column from m_firstRow. Otherwise row c could be looked up among another province's
        // cities.
        m_firstRow = p;
        picker->reloadAllComponents();
        const int c = std::max<int>(0, int(m_cities.value(p).indexOf(location.at(1))));
        picker->selectRow(p, 0, true);
        picker->selectRow(c, 1, true);
    } else {
        // Without a location the first column shows its first province; the second column shows
        // that province's cities, so a confirmation always names a city.
        if (m_firstRow < 0 || m_firstRow >= m_province.size())
            m_firstRow = 0;
        // A province index left from an earlier sheet is kept while it is in range, so the picker
        // reopens on that province.
        picker->reloadAllComponents();
        picker->selectRow(m_firstRow, 0, false);
    }
    return picker;
}

int PickerBind::numberOfComponentsInPickerView(PickerView *picker)
{
    if (picker->tag() == SexPickerTag)
        return 1;
    return isLocationTag(picker->tag()) ? 2 : 0;
}

int PickerBind::numberOfRowsInComponent(PickerView *picker, int component)
{
    if (picker->tag() == SexPickerTag)
        return int(m_sexArr.size());
    if (!isLocationTag(picker->tag()))
        return 0;
    if (component == 0)
        return int(m_province.size());
    // value() returns an empty list for an index out of range, so the column simply has no rows
    // while m_firstRow is -1.
    return int(m_cities.value(m_firstRow).size());
}

QString PickerBind::titleForRow(PickerView *picker, int row, int component)
{
    if (picker->tag() == SexPickerTag)
        return m_sexArr.value(row);
    if (!isLocationTag(picker->tag()))
        return {};
    return component == 0 ? m_province.value(row) : m_cities.value(m_firstRow).value(row);
}

void PickerBind::didSelectRow(PickerView *picker, int row, int component)
{
    // Only a change of province needs work here, since the chosen city is read from the picker on
    // confirmation. The range check keeps m_firstRow a valid index into both lists.
    if (!isLocationTag(picker->tag()) || component != 0 || row < 0 || row >= m_province.size())
        return;
    m_firstRow = row;
    picker->reloadComponent(1);
}

QString PickerBind::confirmedLocation() const
{
    // The QPointer becomes null once the picker is destroyed, and the empty result then makes the
    // caller send nothing.
    if (!m_locPicker)
        return {};
    const QString province = m_province.value(m_locPicker->selectedRowInComponent(0));
    // The city list comes from m_firstRow but the province from the picker's first column. The
    // pair matches only while didSelectRow keeps the two in step.
    const QString city = m_cities.value(m_firstRow).value(m_locPicker->selectedRowInComponent(1));
    if (province.isEmpty() || city.isEmpty())
        return {};
    return QStringLiteral("%1-%2").arg(province, city);
}

void PickerBind::actionSheetDidDismissWithButtonIndex(ActionSheet *sheet, int buttonIndex)
{
    // Only index 0 counts as confirmation; any other way of closing the sheet sends nothing.
    if (buttonIndex != 0)
        return;
    switch (sheet->tag()) {
    case Gender + 1:
        // Row 0 is 男 and is sent as "1"; row 1 is 女 and is sent as "0". These codes run opposite
        // to the row numbers. A negative row, meaning no selection, sends nothing.
        if (m_sexPiker && m_sexPiker->selectedRowInComponent(0) >= 0)
            send(m_sexPiker->selectedRowInComponent(0) == 0 ? QStringLiteral("1") : QStringLiteral("0"));
        break;
    case Birthday + 1:
        // The picker is looked up in the dismissed sheet itself, so the date comes from that sheet
        // even if m_datePicker already points to a newer one.
        if (auto *date = qobject_cast<DatePickerView *>(sheet->viewWithTag(DatePickerTag)))
            send(date->selectedDate().toString(QStringLiteral("yyyy-MM-dd")));
        break;
    case LocationIpDial + 1:
    case LocationProfile + 1: {
        const QString text = confirmedLocation();
        if (!text.isEmpty())
            send(text);
        break;
    }
    default:
        break;
    }
}

void PickerBind::send(const QString &text)
{
    if (m_delegete)
        m_delegete->pickerBindReturnModifyString(text);
}

int PickerBind::diffYearsFromNow(const QString &date)
{
    if (date.isEmpty())
        return 0;
    // Only the part before the first dash is used, so month and day play no role: during 2024,
    // "2000-12-31" gives 24 on every day. A year still to come gives a negative number.
    const int years = QDate::currentDate().year() - leading_int_value(date.section(u'-', 0, 0));
    qInfo("diffYears: %d", years);
    return years;
}
