#pragma once

#include <QString>

#include "dialer/T9SearchItem.h"
#include "models/CallRecord.h"

// The dial list's rows as data: their heights, what a search hit shows for the number typed, and the
// number a row calls. No screen: the rows' model and delegate read only these.
namespace dialrows {

constexpr int kRowHeight = 46;
constexpr int kExpandedRowHeight = 92;

// The display form of one hit for the number typed: the contact's name (also for a company or note
// hit), the pinyin and the positions to colour; a history number (mode 4) colours the typed digits.
T9SearchItemWrapper hitRow(const T9SearchItemPtr &item, const QString &typed);

// The number a history group calls: as dialled, without its IP prefix.
QString callNumber(const CallRecord &record);

} // namespace dialrows
