/*
 * Watches the application's events for widgets being polished and turns labels that still guess
 * their format to plain text.
 */
#include "ui/PlainTextLabels.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>

namespace {

class PlainTextFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The type test comes first: this filter sees every event of the application.
        if (event->type() == QEvent::Polish && watched->isWidgetType()) {
            if (auto *label = qobject_cast<QLabel *>(watched))
                PlainTextLabels::apply(label);
        }
        return false;
    }
};

// The application owns the filter. When it is destroyed this pointer becomes null, so install()
// can make a new filter for a later application.
QPointer<PlainTextFilter> g_filter;

} // namespace

namespace PlainTextLabels {

void install()
{
    if (g_filter || !qApp)
        return;
    g_filter = new PlainTextFilter(qApp);
    qApp->installEventFilter(g_filter);
}

void apply(QLabel *label)
{
    if (label && label->textFormat() == Qt::AutoText)
        label->setTextFormat(Qt::PlainText);
}

} // namespace PlainTextLabels
