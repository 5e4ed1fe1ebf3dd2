#pragma once

#include <QStringList>

#include <memory>

#include "account/UserinfoPassValueDelegate.h"
#include "ui/ViewController.h"

class PickerListView;
class QStringListModel;
class UserBL;

// The region of the own profile: countries and regions; 中国 leads to its provinces and then a
// province's cities, 中国香港/中国澳门/中国台湾 straight to their districts, any other country ends the
// choice. The choice is saved through the profile layer; the screen leaves at once. The list is a model
// of the level's texts painted by a delegate, and takes taps only on rows the user has seen. GUI thread
// only.
class CountryListViewController : public ViewController
{
    Q_OBJECT
public:
    enum Level { Countries = 0, Provinces = 1, Cities = 2 };

    CountryListViewController();
    ~CountryListViewController() override;

    void viewDidLoad() override;

    void setDelegate(UserinfoPassValueDelegate *delegate) { m_delegate = UserinfoDelegateRef(delegate); }
    void setUserBL(std::shared_ptr<UserBL> bl) { m_userBL = std::move(bl); }

    // Scrolls the country list so that the given region (else 中国) stands at the top.
    void refreshTableViewWithCallHome(const QString &province);
    void didSelectRow(int row);
    void goBack();

    int currentRegion() const { return m_currentRegion; }
    const QStringList &currentDataSource() const { return m_currentDataSource; }
    PickerListView *countryListTableView() const { return m_countryListTableView; }
    // Whether the row shows the arrow that leads further.
    bool rowHasArrow(int row) const;
    QString province() const { return m_province; }
    QString city() const { return m_city; }

    // The fixed tables: 192 countries and regions, 31 provinces, and city list n (1 to 34).
    static const QStringList &countries();
    static QStringList provinces();
    static QStringList cityList(int n);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setTableData();
    void show(Level level, const QStringList &rows);
    void commit();

    int m_currentRegion = Countries;
    QStringList m_currentDataSource;
    PickerListView *m_countryListTableView = nullptr;
    QStringListModel *m_rows = nullptr;
    QString m_province;
    QString m_city;
    UserinfoDelegateRef m_delegate;
    std::shared_ptr<UserBL> m_userBL;
};
