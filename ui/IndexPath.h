#pragma once

#include <QMetaType>

// A row's position in a sectioned list.
struct IndexPath
{
    int section = 0;
    int row = 0;

    friend bool operator==(const IndexPath &a, const IndexPath &b) = default;
};
Q_DECLARE_METATYPE(IndexPath)
