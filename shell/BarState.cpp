#include "shell/BarState.h"

#include "platform/registry/Profile.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDockWidget>
#include <QIODevice>
#include <QMainWindow>
#include <QSet>
#include <QStringList>
#include <QToolBar>

namespace {

// "QVBS", then a format number: a value of any other form is not ours to restore. The value
// ends in the SHA-256 of everything before it: Qt's own reader of the layout trusts its counts
// (a damaged one can make it write out of bounds or loop for minutes), so only the bytes this
// program wrote, unchanged, are handed to it. Format 1 had no digest and is not restored.
constexpr quint32 kMagic = 0x51564253;
constexpr quint32 kFormat = 2;
constexpr qsizetype kDigestSize = 32;

QByteArray Digest(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QSet<QString> BarNames(const QMainWindow &frame)
{
    QSet<QString> names;
    for (const QToolBar *bar : frame.findChildren<QToolBar *>())
        names.insert(bar->objectName());
    for (const QDockWidget *dock : frame.findChildren<QDockWidget *>())
        names.insert(dock->objectName());
    return names;
}

} // namespace

void SaveBarState(const QMainWindow &frame, const QString &section, const QString &entry)
{
    const QSet<QString> names = BarNames(frame);
    QStringList sorted(names.begin(), names.end());
    sorted.sort();
    QByteArray value;
    QDataStream out(&value, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << kMagic << kFormat << sorted << frame.saveState(int(kFormat));
    value += Digest(value);
    WriteProfileBinary(section, entry, value);
}

bool SafeLoadBarState(QMainWindow &frame, const QString &section, const QString &entry)
{
    const std::optional<QByteArray> stored = GetProfileBinary(section, entry);
    if (!stored || stored->size() < kDigestSize)
        return false;
    const QByteArray value = stored->left(stored->size() - kDigestSize);
    if (Digest(value) != stored->right(kDigestSize))
        return false;
    QDataStream in(value);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    quint32 format = 0;
    quint32 count = 0;
    in >> magic >> format >> count;
    if (in.status() != QDataStream::Ok || magic != kMagic || format != kFormat)
        return false;
    // The names are read one by one: a damaged count would otherwise reserve room for that
    // many names before a single byte of them is read. Each name takes at least its length.
    if (count > quint32(value.size()) / 4)
        return false;
    QStringList names;
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QString name;
        in >> name;
        names << name;
    }
    QByteArray state;
    in >> state;
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return false;
    const QSet<QString> present = BarNames(frame);
    for (const QString &name : names) {
        if (!present.contains(name))
            return false;
    }
    // Checked in full before anything is applied, so a refused layout changes nothing.
    return frame.restoreState(state, int(kFormat));
}
