// The IP-dial prefix list "选择IP前缀", and the class operations by which the dialler recognises a
// prefix at the front of a number.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "ui/ViewController.h"

class IpDialNumCell;

// GUI thread only, like every screen.
class IpDialNumController : public ViewController
{
    Q_OBJECT
public:
    IpDialNumController();
    ~IpDialNumController() override;

    static IpDialNumController *current();

    // The carriers' prefixes, known without any setting.
    static const QStringList &innerIpNumbers();
    static bool numberISInnerIpNumber(const QString &text);
    // `text` (the first five characters of a number) is a known prefix, or with includeCustom begins
    // with the configured "IPNUM_Custom_IP_DIAL"; `ipNumber` receives the prefix and is left alone
    // when the answer is false.
    static bool numberIsIpNumber(const QString &text, QString *ipNumber, bool includeCustom);

    void viewDidLoad() override;
    void refreshTableView();
    void didSelectRow(int row);
    const QList<IpDialNumCell *> &rows() const { return m_rows; }

    static const QString kCustomRow;

private:
    QStringList _sectionList;
    QList<IpDialNumCell *> m_rows;
};
