// The floor under the app's start: a Qt widgets window of the app's size that paints a line of text and
// nothing else. scripts/bench-start starts it beside the app, so that a start is read against what any
// Qt window costs on the same machine (loading Qt, the display connection, the first glyphs).
// It prints the wall-clock milliseconds of its first paint and runs on until it is stopped.
#include <QApplication>
#include <QDateTime>
#include <QPainter>
#include <QWidget>

#include <cstdio>

namespace {

class BareWindow : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("0123456789"));
        if (!m_painted) {
            m_painted = true;
            std::printf("painted %lld\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
            std::fflush(stdout);
        }
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    BareWindow window;
    window.resize(320, 568);
    window.show();
    return app.exec();
}
