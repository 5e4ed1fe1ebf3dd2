#include "ui/PickerView.h"

#include <QHBoxLayout>
#include <QListWidget>

namespace {

const char *kColumnStyle
    = "QListWidget { border: none; background: transparent; font-size: 18px; outline: none; }"
      "QListWidget::item { height: 36px; color: #333333; }"
      "QListWidget::item:selected { color: black; background: transparent; }";
const char *kIndicatorStyle = "QListWidget::item:selected { border-top: 1px solid #c8c8cc;"
                              " border-bottom: 1px solid #c8c8cc; background: rgba(0, 0, 0, 10); }";

} // namespace

PickerView::PickerView(QWidget *parent)
    : QWidget(parent)
{
    auto *box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
}

void PickerView::setShowsSelectionIndicator(bool shows)
{
    m_showsIndicator = shows;
    for (QListWidget *column : std::as_const(m_columns))
        column->setStyleSheet(QString(kColumnStyle) + (shows ? kIndicatorStyle : ""));
}

int PickerView::numberOfRowsInComponent(int component) const
{
    return component >= 0 && component < m_columns.size() ? m_columns.at(component)->count() : 0;
}

void PickerView::reloadAllComponents()
{
    const int count = m_dataSource ? std::max(0, m_dataSource->numberOfComponentsInPickerView(this)) : 0;
    while (m_columns.size() > count)
        delete m_columns.takeLast();
    while (m_columns.size() < count) {
        auto *column = new QListWidget(this);
        column->setStyleSheet(QString(kColumnStyle) + (m_showsIndicator ? kIndicatorStyle : ""));
        column->setFocusPolicy(Qt::NoFocus);
        column->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        column->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        const int component = int(m_columns.size());
        connect(column, &QListWidget::itemClicked, this, [this, column, component](QListWidgetItem *item) {
            userSelectRow(column->row(item), component);
        });
        layout()->addWidget(column);
        m_columns << column;
    }
    for (int c = 0; c < count; ++c)
        fillColumn(c);
}

void PickerView::reloadComponent(int component)
{
    if (component >= 0 && component < m_columns.size())
        fillColumn(component);
}

void PickerView::fillColumn(int component)
{
    QListWidget *column = m_columns.at(component);
    const int previous = column->currentRow();
    const int rows = m_dataSource ? std::max(0, m_dataSource->numberOfRowsInComponent(this, component)) : 0;
    column->blockSignals(true);
    column->clear();
    for (int row = 0; row < rows; ++row) {
        auto *item
            = new QListWidgetItem(m_delegate ? m_delegate->titleForRow(this, row, component) : QString());
        item->setTextAlignment(Qt::AlignCenter);
        column->addItem(item);
    }
    if (rows > 0)
        column->setCurrentRow(std::clamp(previous, 0, rows - 1));
    column->blockSignals(false);
    if (rows > 0)
        column->scrollToItem(column->currentItem(), QAbstractItemView::PositionAtCenter);
}

void PickerView::selectRow(int row, int component, bool)
{
    if (component < 0 || component >= m_columns.size())
        return;
    QListWidget *column = m_columns.at(component);
    if (row < 0 || row >= column->count())
        return;
    column->setCurrentRow(row);
    column->scrollToItem(column->item(row), QAbstractItemView::PositionAtCenter);
}

int PickerView::selectedRowInComponent(int component) const
{
    if (component < 0 || component >= m_columns.size() || m_columns.at(component)->count() == 0)
        return -1;
    return std::max(0, m_columns.at(component)->currentRow());
}

QString PickerView::titleAt(int row, int component) const
{
    if (component < 0 || component >= m_columns.size())
        return {};
    const QListWidgetItem *item = m_columns.at(component)->item(row);
    return item ? item->text() : QString();
}

void PickerView::userSelectRow(int row, int component)
{
    if (component < 0 || component >= m_columns.size() || row < 0 || row >= m_columns.at(component)->count())
        return;
    selectRow(row, component, true);
    if (m_delegate)
        m_delegate->didSelectRow(this, row, component);
}
