#pragma once

#include <QWidget>

// A row of page dots with the current one lit.
class PageDotsControl : public QWidget
{
    Q_OBJECT

public:
    explicit PageDotsControl(QWidget *parent = nullptr);

    int numberOfPages() const { return m_pages; }
    void setNumberOfPages(int pages);
    int currentPage() const { return m_current; }
    void setCurrentPage(int page);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_pages = 0;
    int m_current = 0;
};
