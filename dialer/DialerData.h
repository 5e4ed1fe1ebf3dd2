#pragma once

#include <QString>

// The path of a generated data file the app carries ("multipy_unicode.dat", …): $VOXLIN_DATA_DIR, then
// "data" beside the program, then the build's data folder. "" when none holds it.
QString dialerDataPath(const QString &name);
