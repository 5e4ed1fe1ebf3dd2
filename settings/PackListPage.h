// What the theme list and the keytone list share: the scrolling column of rows and the pause of
// downloads that an earlier page or run left in the "downloading" state.
#pragma once

#include <QVariantMap>

class QVBoxLayout;
class QWidget;

namespace PackListPage {

// Fills the page with a frameless scroll area of rows 1 point apart; rows go in before the final stretch.
QVBoxLayout *makeRowColumn(QWidget *page, int topMargin);

// Puts records left "downloading" to "paused or failed", so their temporary file resumes them. True when
// something changed and the records want writing.
bool pauseLeftRunningDownloads(QVariantMap &records);

} // namespace PackListPage
