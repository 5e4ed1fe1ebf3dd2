#pragma once

#include <QLabel>
#include <QString>

// A one-line label that shortens its text with "…" where it is told (end or middle) when the text is
// wider than the label; text() answers the shown text, fullText() the whole one.
class ElidingLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidingLabel(QWidget *parent = nullptr);
    void setFullText(const QString &text);
    QString fullText() const { return m_fullText; }
    void setElideMode(Qt::TextElideMode mode);
    Qt::TextElideMode elideMode() const { return m_mode; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refit();

    QString m_fullText;
    Qt::TextElideMode m_mode = Qt::ElideRight;
};
