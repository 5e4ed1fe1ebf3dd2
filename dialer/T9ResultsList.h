#pragma once

#include <QList>
#include <QScrollArea>

#include "dialer/T9SearchItem.h"

class FastDialCell;
class QLineEdit;
class QVBoxLayout;

// The T9 hits of a typed number as a column of result rows. Until the dial screen lands it sits below
// the number field of the dial tab's stand-in, so the search is reachable in the app.
class T9ResultsList : public QScrollArea
{
    Q_OBJECT
public:
    // Follows the field: every edit reruns the search.
    explicit T9ResultsList(QLineEdit *numberField, QWidget *parent = nullptr);

    // The display form of one hit: the contact's name (also for a company or note hit), the pinyin and
    // the positions to colour for the current query.
    static T9SearchItemWrapper wrapperFor(const T9SearchItemPtr &item);

    void showResults(const QString &typed);
    QList<FastDialCell *> rows() const { return m_rows; }

    static constexpr int kMaxRows = 30;

private:
    QVBoxLayout *m_column;
    QList<FastDialCell *> m_rows;
    QList<T9SearchItemPtr> m_results;
};
