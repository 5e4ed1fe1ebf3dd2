#pragma once

#include <QList>
#include <QWidget>

class PickerView;
class QListWidget;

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

// A picker of side-by-side columns of rows, each column with one selected row marked by the
// selection band. A reloaded column keeps its selected row where it still exists and otherwise
// selects its last row, so a selection never points past a column's end.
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

    static constexpr int kDefaultHeight = 180;

private:
    void fillColumn(int component);

    PickerViewDataSource *m_dataSource = nullptr;
    PickerViewDelegate *m_delegate = nullptr;
    QList<QListWidget *> m_columns;
    int m_tag = 0;
    bool m_showsIndicator = false;
};
