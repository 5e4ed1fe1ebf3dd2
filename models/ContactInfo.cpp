/*
 * Reads one entry of a list parallel to numList, by position.
 */
#include "models/ContactInfo.h"

namespace {

QString at(const QStringList &list, qsizetype index)
{
    // The list is a getter's copy, so no setter can shrink it meanwhile.
    return index >= 0 && index < list.size() ? list.at(index) : QString(QLatin1String(""));
}

} // namespace

QString ContactInfo::numHomeAt(qsizetype index) const
{
    return at(numHome(), index);
}

QString ContactInfo::numCityAt(qsizetype index) const
{
    return at(numCity(), index);
}

QString ContactInfo::numKeyAt(qsizetype index) const
{
    return at(numKey(), index);
}
