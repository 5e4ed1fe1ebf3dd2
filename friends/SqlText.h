#pragma once

#include <QString>
#include <QVariant>

// A text bound to a statement: a null (absent) text is stored as NULL, an empty one as "".
inline QVariant sql_text(const QString &value)
{
    return value.isNull() ? QVariant() : QVariant(value);
}
