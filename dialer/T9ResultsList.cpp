/*
 * Turns the text of a number field into a column of rows, one per search hit up to kMaxRows. An
 * edit reaches showResults, which asks the shared T9SearchManager for hits and fills reused
 * FastDialCell rows through wrapperFor. The positions wrapperFor fetches belong to the manager's
 * current query, so the rows are filled right after the search.
 */
#include "dialer/T9ResultsList.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include "contacts/ContactsList.h"
#include "dialer/FastDialCell.h"
#include "dialer/T9SearchManager.h"
#include "models/ContactInfo.h"

T9ResultsList::T9ResultsList(QLineEdit *numberField, QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("t9Results"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // Rows are inserted ahead of this stretch, which keeps a short list at the top.
    m_column->addStretch();
    setWidget(content);
    if (numberField)
        connect(numberField, &QLineEdit::textChanged, this, &T9ResultsList::showResults);
}

T9SearchItemWrapper T9ResultsList::wrapperFor(const T9SearchItemPtr &item)
{
    T9SearchItemWrapper w;
    T9SearchManager *manager = T9SearchManager::sharedInstance();
    w.setMatchMode(item->matchMode());
    w.setRecordId(item->recordId());
    w.setName(item->name());
    // A hit found by other content takes its contact's name; without a list or a contact the
    // item's own name stays.
    if (!item->searchContentIsNameOrPhone()) {
        ContactsList *list = ContactsList::current();
        if (const ContactInfoPtr contact = list ? list->getContactInfoByRcdId(item->recordId()) : nullptr)
            w.setName(contact->name());
    }
    QString phone, pinYin;
    manager->getInfoByIdPhoneNumber(item->t9RecordId(), phone, w.phonePos());
    w.setPhone(phone.isEmpty() ? item->phoneNumber() : phone);
    if (item->matchMode() == 1 || item->matchMode() == 3) {
        manager->getInfoByIdPinYin(item->t9RecordId(), pinYin, w.pinYinPos(), w.namePos());
        w.setPinYin(pinYin);
    }
    return w;
}

void T9ResultsList::showResults(const QString &typed)
{
    QString digits = typed;
    digits.remove(u' ');
    if (digits.isEmpty())
        m_results.clear();
    else
        T9SearchManager::sharedInstance()->getSearchResult(digits, m_results);
    // With 45 hits 30 rows show; if the next query has 4, rows 4 to 29 are hidden and kept for
    // reuse.
    const qsizetype shown = std::min<qsizetype>(m_results.size(), kMaxRows);
    // Rows are reused as the number changes; every fill sets all their labels.
    while (m_rows.size() < shown) {
        auto *row = new FastDialCell(FastDialCell::kReuseIdentifier);
        row->setFixedHeight(FastDialCell::kRowHeight);
        m_column->insertWidget(int(m_rows.size()), row);
        m_rows.append(row);
    }
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        m_rows[i]->setVisible(i < shown);
        if (i < shown)
            m_rows[i]->initFastSearchData(wrapperFor(m_results[i]));
    }
}
