/*
 * Makes an empty scrolling column for a page and hands back its layout, and rewrites stale running
 * states in a map of records, reporting whether the caller has to save it.
 */
#include "settings/PackListPage.h"

#include <QFrame>
#include <QScrollArea>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include "settings/ThemePackStore.h"

namespace PackListPage {

QVBoxLayout *makeRowColumn(QWidget *page, int topMargin)
{
    auto *scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(0, topMargin, 0, 0);
    list->setSpacing(1);
    // The stretch takes up the spare height below the rows; a row added after it would sink to the
    // bottom.
    list->addStretch();
    scroll->setWidget(content);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    return list;
}

bool pauseLeftRunningDownloads(QVariantMap &records)
{
    // Theme and keytone records keep their state under the same key and with the same values.
    const QString key = QStringLiteral("skinDownLoadType");
    bool changed = false;
    for (auto it = records.begin(); it != records.end(); ++it) {
        QVariantMap record = it.value().toMap();
        if (record.value(key).toInt() == ThemePackStore::Downloading) {
            record.insert(key, int(ThemePackStore::PausedOrFailed));
            // toMap gave a copy, so the changed record has to be put back through the iterator.
            it.value() = record;
            changed = true;
        }
    }
    return changed;
}

} // namespace PackListPage
