#pragma once

#include <QListView>

class QColor;
class TapGate;
class QFont;
class QPainter;
class QRect;
class QString;

// A list a user picks one row of and leaves by (a country, a region): a list view over a model of plain
// values whose delegate paints the rows, no widget per row, so that opening it or changing its rows
// costs a model reset and a paint of the rows in view.
//
// A tap reaches the rows only once the user has seen them (ui/TapGate.h): a tap made while the screen
// was still being built, or while the rows before were on show, does nothing instead of choosing a row
// that appeared under the finger.
class PickerListView : public QListView
{
    Q_OBJECT
public:
    explicit PickerListView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    // Whether a tap now reaches the rows.
    bool takesTaps() const;

private:
    TapGate *m_gate = nullptr;
};

// The parts the pickers' delegates paint a row from.
namespace pickerrow {

// The row's text from `left` points into the row up to `right` points before its end, in that font and
// colour, centred in the row's height and elided where it does not fit.
void paintText(QPainter *painter, const QRect &row, const QString &text, const QFont &font, const QColor &color,
    int left, int right);
// The one-pixel line along the row's bottom that parts it from the next.
void paintSeparator(QPainter *painter, const QRect &row, const QColor &color);

} // namespace pickerrow
