#pragma once

#include <QString>

// The application's Chinese string table: the texts behind the keys that screens name instead of a
// text ("Voxl Prompts you", "Network Error", …). A key without an entry is shown as itself.
QString localizedString(const char *key);
