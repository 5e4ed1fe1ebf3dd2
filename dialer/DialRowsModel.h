#pragma once

#include <QAbstractListModel>

class DialController;

// The dial screen's rows as a list model: the history groups, or while a number is typed the search
// hits, as the screen holds them. The model only counts and sizes them; the delegate reads each row
// from the screen when it paints it, so a keystroke costs the same for any number of hits.
class DialRowsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit DialRowsModel(const DialController *dial, QObject *parent = nullptr);

    // The screen replaced its rows (or expanded another one).
    void reload();
    int heightOf(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    const DialController *m_dial;
    int m_count = 0;
};
