#pragma once

#include <QDate>
#include <QPointer>
#include <QStringList>

#include "ui/ActionSheet.h"
#include "ui/DatePickerView.h"
#include "ui/PickerView.h"

// The host of a PickerBind: shows the sheets it is handed and receives the confirmed choice.
class PickerBindDelegete
{
public:
    virtual ~PickerBindDelegete() = default;
    virtual void pickerBindshowActionSheet(ActionSheet *sheet) { }
    virtual void pickerBindUploadInfoFinish(
        bool ok, int modifyStyle, const QString &modifiedArg, const QString &msg)
    {
    }
    // A birthday "yyyy-MM-dd", a location "province-city", a gender "1" (男) or "0" (女).
    virtual void pickerBindReturnModifyString(const QString &text) { }
};

// Gender, birthday and province-and-city choices, each as a picker in an action sheet with "确定" and
// "取消". The host asks for a sheet, shows it, and gets the confirmed choice as one text.
class PickerBind : public ActionSheetDelegate, public PickerViewDataSource, public PickerViewDelegate
{
public:
    enum Type { Gender = 0, Birthday = 1, LocationIpDial = 2, LocationProfile = 3 };
    enum Tag { SexPickerTag = 1010, DatePickerTag = 1011, LocPickerTag = 1012, LocPickerUserInfoTag = 1013 };

    PickerBindDelegete *delegete() const { return m_delegete; }
    void setDelegete(PickerBindDelegete *delegate) { m_delegete = delegate; }
    int from() const { return m_from; }
    void setFrom(int from) { m_from = from; }
    int firstRow() const { return m_firstRow; }

    void loadElement();
    void playActionSheet(int type, const QString &value, const QStringList &location, int from);
    // Whole years from the year of a "yyyy-MM-dd" text to this year; 0 for no text.
    static int diffYearsFromNow(const QString &date);
    static QString sheetTitle(int type, int from);

    // The pickers of the sheet opened last (nullptr once that sheet is gone).
    PickerView *sexPicker() const { return m_sexPiker; }
    PickerView *locPicker() const { return m_locPicker; }
    DatePickerView *datePicker() const { return m_datePicker; }

    static const QDate kEarliestBirthday;

    // Sheet and picker callbacks.
    void actionSheetDidDismissWithButtonIndex(ActionSheet *sheet, int buttonIndex) override;
    int numberOfComponentsInPickerView(PickerView *picker) override;
    int numberOfRowsInComponent(PickerView *picker, int component) override;
    QString titleForRow(PickerView *picker, int row, int component) override;
    void didSelectRow(PickerView *picker, int row, int component) override;

private:
    PickerView *pickerViewAboutsex(const QString &value);
    DatePickerView *pickerViewAboutBirth(const QString &value);
    PickerView *pickerViewAboutLocation(const QStringList &location, int tag);
    void send(const QString &text);
    QString confirmedLocation() const;

    PickerBindDelegete *m_delegete = nullptr;
    int m_from = 0;
    QStringList m_province;
    QList<QStringList> m_cities;
    QStringList m_sexArr;
    int m_firstRow = -1;
    QPointer<PickerView> m_sexPiker;
    QPointer<PickerView> m_locPicker;
    QPointer<DatePickerView> m_datePicker;
};
