#pragma once

#include <QColor>
#include <QPlainTextEdit>

class QLabel;

// A multi-line text view with a grey placeholder while it is empty. Views tagged 1 keep at most 30
// characters and views tagged 2 at most 200, whether typed or pasted.
class UIPlaceHolderTextView : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit UIPlaceHolderTextView(QWidget *parent = nullptr);

    QString placeHolder() const { return m_placeHolder; }
    void setPlaceHolder(const QString &text);
    QColor placeHolderColor() const { return m_placeHolderColor; }
    void setPlaceHolderColor(const QColor &color);
    QLabel *placeHolderLabel() const { return m_placeHolderLabel; }

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    void setText(const QString &text);

    // The most characters a view with this tag keeps; -1 for no limit.
    static int maxLengthForTag(int tag);
    static constexpr int kPlaceHolderTag = 999;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void textChanged();
    void updatePlaceHolderLabel();

    QString m_placeHolder;
    QColor m_placeHolderColor = QColor(Qt::lightGray);
    QLabel *m_placeHolderLabel = nullptr;
    int m_tag = 0;
    bool m_trimming = false;
};
