#pragma once

#include <QString>

#include "core/GkEntity.h"

// Reads the server configuration document: stores every member it understands in the settings store,
// raises the "new" marks and the More tab's red dot, and answers the upgrade information.
class GkJsonParser
{
public:
    static GkEntity parserJson(const QString &replyText);
};
