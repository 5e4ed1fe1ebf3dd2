#pragma once

#include <QStringList>

// The 34 provinces with their cities that the location pickers offer.
class RegionTable
{
public:
    static const QStringList &provinces();
    // The cities of the province at that index; an empty list outside 0..33.
    static const QStringList &cities(int provinceIndex);
    static constexpr int kProvinceCount = 34;
};
