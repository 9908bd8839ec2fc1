// Loading and saving the program's settings file against Qt's own INI reader and writer on the
// same bytes. The file is 5 MB, made by the store itself: 20,000 sections of a few values of
// each type, and long numbered lists (search paths and a field map of 10,000 entries each).
//
// Limit (bench/support/Harness.h): the store made on the file (its load) and a save after one
// change <= 1.5 x QSettings reading every key's value of the same file and writing them all
// to a new one. Both sides read afresh each time (from a copy of their own name, which QSettings
// has not cached). Exit code 1 when the limit is missed, or when either side fails (a store
// that does not read back what was stored, a save that reports an error, QSettings in error).
// Run a release build: bench_settings [harness options].
#include "bench/support/Harness.h"
#include "platform/registry/SettingsStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

namespace {

constexpr int kSections = 20000;
constexpr int kListEntries = 10000;

double Seconds(std::chrono::steady_clock::time_point start)
{
    return benchharness::SecondsSince(start);
}

// The fixture, written through the store as the program writes its settings.
bool MakeSettingsFile(const QString &path)
{
    auto store = MakeIniSettingsStore(path);
    for (int i = 0; i < kSections; ++i) {
        const QString section = QStringLiteral("Features\\Feature %1\\Window").arg(i);
        store->SetDWord(section, QStringLiteral("Enabled"), std::uint32_t(i & 1));
        store->SetString(section, QStringLiteral("Caption"), QStringLiteral("Feature number %1").arg(i));
        store->SetBinary(section, QStringLiteral("Placement"), QByteArray(12, char(i)));
    }
    for (const char *list : {"Paths\\Images", "Paths\\Graphics"}) {
        const QString section = QString::fromLatin1(list);
        store->SetDWord(section, QStringLiteral("Count"), kListEntries);
        for (int i = 1; i <= kListEntries; ++i)
            store->SetString(section, QStringLiteral("Path%1").arg(i), QStringLiteral("/srv/photos/2026/school-%1").arg(i));
    }
    const QString map = QStringLiteral("Details Export\\FieldMapItem");
    store->SetDWord(map, QStringLiteral("Count"), kListEntries);
    for (int i = 1; i <= kListEntries; ++i) {
        store->SetString(map, QStringLiteral("ID%1").arg(i), QStringLiteral("Field%1").arg(i));
        store->SetDWord(map, QStringLiteral("Length%1").arg(i), std::uint32_t(i % 40));
    }
    return store->Flush();
}

bool CopyTo(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

} // namespace

int main(int argc, char **argv)
{
    benchharness::Harness bench("bench_settings", argc, argv);
    QCoreApplication app(argc, argv);
    benchharness::KeepFreedMemory();
    QTemporaryDir dir;
    const QString fixture = dir.filePath(QStringLiteral("fixture.ini"));
    if (!dir.isValid() || !MakeSettingsFile(fixture)) {
        std::printf("bench_settings: the settings file could not be made\n");
        return 1;
    }
    const qint64 bytes = QFileInfo(fixture).size();
    std::printf("bench_settings: the file is %lld bytes\n", static_cast<long long>(bytes));

    bool failed = false;
    const auto fail = [&failed](const char *what) {
        if (!failed)
            std::printf("bench_settings: FAILED: %s\n", what);
        failed = true;
    };

    int serial = 0;
    const QString storeFile = dir.filePath(QStringLiteral("store.ini"));
    auto subject = benchharness::Work::Timed("settings store load and save", [&] {
        if (!CopyTo(fixture, storeFile))
            fail("copy of the fixture");
        const auto start = std::chrono::steady_clock::now();
        {
            auto store = MakeIniSettingsStore(storeFile);
            if (store->DWord(QStringLiteral("Paths\\Images"), QStringLiteral("Count")) != std::uint32_t(kListEntries) ||
                store->String(QStringLiteral("features\\feature 19999\\window"), QStringLiteral("caption")) !=
                    QStringLiteral("Feature number 19999"))
                fail("the store did not read the file");
            store->SetDWord(QStringLiteral("General"), QStringLiteral("Runs"), std::uint32_t(++serial));
            if (!store->Flush())
                fail("the store's save");
        }
        return Seconds(start);
    });
    subject.Per(double(bytes), "byte");

    const QString anchorIn = dir.filePath(QStringLiteral("anchor%1.ini"));
    const QString anchorOut = dir.filePath(QStringLiteral("anchor-out%1.ini"));
    auto anchor = benchharness::Work::Timed("QSettings read and write", [&] {
        // A name QSettings has not seen, so that it reads the file and keeps nothing of a run before.
        const QString in = anchorIn.arg(++serial);
        const QString out = anchorOut.arg(serial);
        if (!CopyTo(fixture, in))
            fail("copy of the fixture");
        QFile::remove(out);
        const auto start = std::chrono::steady_clock::now();
        {
            QSettings reader(in, QSettings::IniFormat);
            QSettings writer(out, QSettings::IniFormat);
            const QStringList keys = reader.allKeys();
            for (const QString &key : keys)
                writer.setValue(key, reader.value(key));
            writer.sync();
            if (keys.size() < kSections * 3 || reader.status() != QSettings::NoError ||
                writer.status() != QSettings::NoError)
                fail("QSettings read or write");
        }
        const double seconds = Seconds(start);
        QFile::remove(in);
        QFile::remove(out);
        return seconds;
    });
    anchor.Per(double(bytes), "byte");

    bench.Ratio(subject, anchor, 1.5);
    const int code = bench.Finish();
    return failed ? 1 : code;
}
