#pragma once

#include <QTableView>

// The dial screen's list: one column as wide as the viewport, rows of one height but for the one
// expanded row. A table's rows are its vertical header's sections, a flat array of sizes, so a model
// reset of the tens of thousands of rows a first key lists is laid out in one pass over that array,
// where a list view would ask the model for every row's index and keep a position per row.
class DialRowsView : public QTableView
{
    Q_OBJECT
public:
    explicit DialRowsView(QWidget *parent = nullptr);

    // Makes `row` the one tall row (-1: none) after the model was reset to `count` rows. The header
    // keeps its sections' sizes over a reset that leaves the count alone, so the last tall row is
    // made short again here.
    void setTallRow(int row, int count);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int m_tallRow = -1;
};
