#include "ui/RowsAtListWidth.h"

#include <QEvent>
#include <QListView>
#include <QResizeEvent>
#include <QTimer>

namespace {

class WidthWatch : public QObject
{
public:
    explicit WidthWatch(QListView *list)
        : QObject(list)
        , m_list(list)
    {
        list->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_list->viewport() && event->type() == QEvent::Resize) {
            auto *resize = static_cast<QResizeEvent *>(event);
            // After the layout that may be running: a scroll bar comes in the middle of one, which would
            // set the rows' old width again.
            if (resize->size().width() != resize->oldSize().width())
                QTimer::singleShot(0, m_list, [list = m_list] { list->doItemsLayout(); });
        }
        return false;
    }

private:
    QListView *m_list;
};

} // namespace

void keepRowsAtListWidth(QListView *list)
{
    if (list)
        new WidthWatch(list);
}
