#pragma once

#include <QMutex>
#include <QString>

#include <cstdio>

// The application log "MyLog_iOS.txt" in the caches folder. Entries from any thread are serialised.
class MyLog
{
public:
    static MyLog *sharedInstance();
    static void resetForTesting();
    ~MyLog();

    void printLogMsg(const QString &message);
    QString filePath() const { return m_path; }

    static constexpr qint64 kRestartSize = 2000000;

private:
    MyLog();
    void myInit();

    QMutex m_lock;
    std::FILE *m_file = nullptr;
    QString m_path;
    bool m_sizeChecked = false;
};

// Masks the values of passwords, tokens, digests and authorisation headers in a log text.
QString redact_secrets(const QString &text);
