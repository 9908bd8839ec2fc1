/*
 * Gathers independent helpers for rectangles, grid settings, folder picking and text encoding. The
 * two aspect fits differ only in the scale they choose and share one centring step. VIEW_ARRANGE
 * carries its counts from Load through GetAcrossDown, which may change them, to Save. Code-page
 * conversion decodes to a QString and encodes that again, with an empty optional marking an
 * unknown code page on either side.
 */
#include "common/Utilities.h"

#include "platform/registry/Profile.h"
#include "platform/text/CodePage.h"
#include "platform/ui/DialogSeam.h"

#include <algorithm>
#include <optional>

QRect ScaleAspectCentred(const QRect &rect, double scale, int cx, int cy)
{
    const int w = int(cx * scale + 0.5);
    const int h = int(cy * scale + 0.5);
    const int dw = rect.width() - w;
    const int dh = rect.height() - h;
    // The same split serves a result larger than rect: with dw = -5 the offset is -5 + 2 = -3, so
    // it hangs over by 3 on the left and 2 on the right.
    return QRect(rect.x() + dw - dw / 2, rect.y() + dh - dh / 2, w, h);
}

namespace {

QRect FitAspect(const QRect &rect, int cx, int cy, bool inside)
{
    // Guards the two divisions below.
    if (cx == 0 || cy == 0)
        return rect;
    const long double sx = static_cast<long double>(rect.width()) / cx;
    const float sy = static_cast<float>(static_cast<long double>(rect.height()) / cy);
    // For a 100 x 100 rect and cx:cy of 200:100 the ratios are 0.5 and 1: inside gives 100 x 50,
    // outside 200 x 100. The narrowing to float can decide which way a half pixel rounds, so other
    // types may change a size by one pixel.
    const float scale = static_cast<float>(inside ? std::min<long double>(sx, sy) : std::max<long double>(sx, sy));
    return ScaleAspectCentred(rect, scale, cx, cy);
}

} // namespace

QRect FitAspectInside(const QRect &rect, int cx, int cy)
{
    return FitAspect(rect, cx, cy, true);
}

QRect FitAspectOutside(const QRect &rect, int cx, int cy)
{
    return FitAspect(rect, cx, cy, false);
}

void VIEW_ARRANGE::Load(const QString &section, const QString &prefix)
{
    // Only a stored 1 turns the grid on, while any nonzero value counts as locked further down.
    arrange = GetProfileInt(section, prefix + QLatin1String("Arrange"), arrange) == 1 ? 1 : 0;
    across = GetProfileInt(section, prefix + QLatin1String("NoAcross"), across);
    down = GetProfileInt(section, prefix + QLatin1String("NoDown"), down);
    locked = GetProfileInt(section, prefix + QLatin1String("IsLocked"), locked) != 0 ? 1 : 0;
    lockedWidth = GetProfileInt(section, prefix + QLatin1String("LockedX"), lockedWidth);
    lockedHeight = GetProfileInt(section, prefix + QLatin1String("LockedY"), lockedHeight);
    // One bad dimension resets both, so a record with default members and nothing stored ends up
    // unlocked with a 1 x 1 cell.
    if (lockedWidth <= 0 || lockedHeight <= 0) {
        locked = 0;
        lockedWidth = 1;
        lockedHeight = 1;
    }
}

void VIEW_ARRANGE::Save(const QString &section, const QString &prefix) const
{
    WriteProfileInt(section, prefix + QLatin1String("Arrange"), arrange);
    WriteProfileInt(section, prefix + QLatin1String("NoAcross"), across);
    WriteProfileInt(section, prefix + QLatin1String("NoDown"), down);
    WriteProfileInt(section, prefix + QLatin1String("IsLocked"), locked);
    WriteProfileInt(section, prefix + QLatin1String("LockedX"), lockedWidth);
    WriteProfileInt(section, prefix + QLatin1String("LockedY"), lockedHeight);
}

QSize VIEW_ARRANGE::GetAcrossDown(const QRect &client, int maxAcross, int maxDown)
{
    if (locked && lockedWidth > 0 && lockedHeight > 0) {
        // Integer division drops a partly visible cell: 500 pixels at a cell width of 120 give 4
        // columns. A window smaller than one cell gives 0, which is raised to 1 below.
        across = client.width() / lockedWidth;
        down = client.height() / lockedHeight;
    }
    // The limited counts overwrite the members, even when arrange is 0. An unlocked grid once cut
    // to a small maxAcross keeps the lower count in later calls with a larger one.
    across = across <= 0 ? 1 : std::min(across, maxAcross);
    down = down <= 0 ? 1 : std::min(down, maxDown);
    return arrange ? QSize(across, down) : QSize(1, 1);
}

bool BrowseForFolder(QWidget *owner, QString &path, const QString &initialFolder, const QString &title)
{
    ui::FolderDialogRequest request;
    request.caption = title;
    request.directory = initialFolder;
    request.parent = owner;
    const std::optional<QString> chosen = ui::CurrentDialogs().FolderDialog(request);
    // An empty choice counts as a cancel, and path is left as the caller had it.
    if (!chosen || chosen->isEmpty())
        return false;
    path = *chosen;
    return true;
}

QString BrowseForFolderOrKeep(QWidget *owner, const QString &initialFolder, const QString &title)
{
    QString path;
    return BrowseForFolder(owner, path, initialFolder, title) ? path : initialFolder;
}

namespace {

std::optional<QString> Decode(const QByteArray &bytes, int codePage)
{
    switch (codePage) {
    case CP_ACP:
    case 1252:
        return text::FromWindows1252(bytes);
    case CP_UTF8:
        return QString::fromUtf8(bytes);
    case 28591:
        return QString::fromLatin1(bytes);
    case 20127: {
        QString out = QString::fromLatin1(bytes);
        // Latin-1 decoding gives each byte the code point of the same value, so values above 127
        // are exactly the bytes outside ASCII.
        for (QChar &c : out)
            if (c.unicode() > 127)
                c = QLatin1Char('?');
        return out;
    }
    default:
        return std::nullopt;
    }
}

std::optional<QByteArray> Encode(const QString &text, int codePage)
{
    switch (codePage) {
    case CP_ACP:
    case 1252:
        return text::ToWindows1252Lossy(text);
    case CP_UTF8:
        return text.toUtf8();
    case 28591:
    case 20127: {
        const char16_t limit = codePage == 28591 ? 0xFF : 0x7F;
        QByteArray out;
        out.reserve(text.size());
        // Works on UTF-16 units: U+00E9 fits 28591 but becomes '?' for 20127, and a character
        // stored as a surrogate pair becomes two '?'.
        for (QChar c : text)
            out.append(c.unicode() <= limit ? char(c.unicode()) : '?');
        return out;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

QByteArray ConvertCodePage(const QByteArray &text, int sourceCodePage, int targetCodePage)
{
    if (text.isEmpty())
        return QByteArray();
    const std::optional<QString> wide = Decode(text, sourceCodePage);
    if (!wide)
        return QByteArray();
    std::optional<QByteArray> out = Encode(*wide, targetCodePage);
    if (!out)
        return QByteArray();
    const qsizetype nul = out->indexOf('\0');
    if (nul >= 0)
        out->truncate(nul);
    return *out;
}

bool Utf8ToAnsi(const QByteArray &utf8, QString &text)
{
    text = QString::fromUtf8(utf8);
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    // Input that starts with a NUL is not empty but yields an empty text, and so returns false.
    return utf8.isEmpty() || !text.isEmpty();
}
