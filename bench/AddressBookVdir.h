// The generated address-book folder the address-book benchmarks read: 10,000 persons with two numbers
// each, written once per process by scripts/gen-vcards (the same files on every run).
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

#include "platform/gui/VdirAddressBookStore.h"

namespace benchvdir {

constexpr int kPersons = 10000;

// The folder, generated on first use; empty when the generator failed (the message is printed).
inline QString generatedFolder()
{
    static const std::unique_ptr<QTemporaryDir> dir = [] {
        auto d = std::make_unique<QTemporaryDir>();
        const QString folder = d->path() + QStringLiteral("/AddressBook");
        const int rc = QProcess::execute(
            QStringLiteral(VOXLIN_SOURCE_DIR "/scripts/gen-vcards"), { QString::number(kPersons), folder });
        if (rc != 0) {
            std::fprintf(stderr, "scripts/gen-vcards failed (%d)\n", rc);
            d.reset();
        }
        return d;
    }();
    return dir ? dir->path() + QStringLiteral("/AddressBook") : QString();
}

// A store over the folder as the app opens it at start (granted, no watcher: benchmarks run no event loop).
inline std::unique_ptr<platform::VdirAddressBookStore> openStore(const QString &folder)
{
    platform::VdirAddressBookStore::Options options;
    options.watch = false;
    auto store = std::make_unique<platform::VdirAddressBookStore>(folder, options);
    store->setAccess(platform::AddressBookStore::Access::Authorized);
    return store;
}

// Settings and counters a load writes go to a home of its own, one per process.
inline void useOwnHome()
{
    static QTemporaryDir home;
    qputenv("VOXLIN_HOME", home.path().toUtf8());
}

} // namespace benchvdir
