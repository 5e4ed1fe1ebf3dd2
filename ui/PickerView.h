#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class PickerView;
class TapGate;

class PickerViewDataSource
{
public:
    virtual ~PickerViewDataSource() = default;
    virtual int numberOfComponentsInPickerView(PickerView *picker) = 0;
    virtual int numberOfRowsInComponent(PickerView *picker, int component) = 0;
};

class PickerViewDelegate
{
public:
    virtual ~PickerViewDelegate() = default;
    virtual QString titleForRow(PickerView *picker, int row, int component) = 0;
    virtual void didSelectRow(PickerView *picker, int row, int component) { }
};

// One column of a picker: a wheel of rows whose selected row always sits in the middle band, so the
// selections of side-by-side columns line up. A drag turns it and it settles on the row nearest the
// band; the mouse wheel turns it a row a step; a click on a row turns that row into the band. A press
// reaches the rows only once the user has seen them (ui/TapGate.h).
class PickerWheel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 36;

    explicit PickerWheel(QWidget *parent = nullptr);

    void setTitles(const QStringList &titles);
    int count() const { return int(m_titles.size()); }
    QString title(int row) const { return m_titles.value(row); }
    // -1 while empty.
    int currentRow() const { return m_current; }
    // Without telling: the picker's owner set it.
    void setCurrentRow(int row);
    void setShowsBand(bool shows);
    // The middle band, where the selected row is drawn.
    QRect bandRect() const;
    // Where a row is drawn now (it may lie outside the wheel).
    QRect rowRect(int row) const;
    // Whether a press now reaches the rows.
    bool takesTaps() const;

signals:
    // The user turned the wheel to a row.
    void rowPicked(int row);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void pick(int row);
    double maxOffset() const;

    QStringList m_titles;
    int m_current = -1;
    // How far the content is turned: row r is in the band at r * kRowHeight.
    double m_offset = 0;
    bool m_showsBand = false;
    bool m_pressed = false;
    bool m_dragged = false;
    double m_pressY = 0;
    double m_pressOffset = 0;
    int m_wheelRemainder = 0;
    TapGate *m_gate = nullptr;
};

// A picker of side-by-side wheels, each with one selected row in the shared middle band. A reloaded
// column keeps its selected row where it still exists and otherwise selects its last row, so a
// selection never points past a column's end.
class PickerView : public QWidget
{
    Q_OBJECT
public:
    explicit PickerView(QWidget *parent = nullptr);

    void setDataSource(PickerViewDataSource *source) { m_dataSource = source; }
    void setDelegate(PickerViewDelegate *delegate) { m_delegate = delegate; }
    void setShowsSelectionIndicator(bool shows);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    int numberOfComponents() const { return int(m_columns.size()); }
    int numberOfRowsInComponent(int component) const;
    void reloadAllComponents();
    void reloadComponent(int component);
    // Rows outside the column are ignored.
    void selectRow(int row, int component, bool animated);
    // -1 for a column without rows or a component that does not exist.
    int selectedRowInComponent(int component) const;
    QString titleAt(int row, int component) const;
    // A tap on a row, as the user would do it: selects it and tells the delegate.
    void userSelectRow(int row, int component);
    PickerWheel *wheel(int component) const { return m_columns.value(component); }

    static constexpr int kDefaultHeight = 180;

private:
    void fillColumn(int component);

    PickerViewDataSource *m_dataSource = nullptr;
    PickerViewDelegate *m_delegate = nullptr;
    QList<PickerWheel *> m_columns;
    int m_tag = 0;
    bool m_showsIndicator = false;
};
