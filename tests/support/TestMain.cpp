// The main of every test executable: a GUI application on the offscreen platform (widgets render
// without a display), a fresh, private VOXLIN_HOME per process, and the silent sound card, so no
// result depends on the machine's sound device (child processes inherit it).
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    QTemporaryDir home;
    if (qgetenv("VOXLIN_KEEP_HOME").isEmpty())
        qputenv("VOXLIN_HOME", home.path().toLocal8Bit());
    if (qgetenv("VOXLIN_SOUND_DEVICE").isEmpty())
        qputenv("VOXLIN_SOUND_DEVICE", "none");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
