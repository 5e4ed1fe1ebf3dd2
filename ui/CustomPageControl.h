#pragma once

#include <QWidget>

class AspectImageView;

// A row of seven small marks with one highlighted mark that its owner moves along the row.
class CustomPageControl : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMarks = 7;

    explicit CustomPageControl(QWidget *parent = nullptr);

    AspectImageView *pageHL() const { return m_pageHL; }

private:
    AspectImageView *m_pageHL = nullptr;
};
