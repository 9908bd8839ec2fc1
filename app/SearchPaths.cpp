/*
 * Keeps the shared folder lists and single folders in memory and moves them to and from the
 * profile. Each accessor returns a reference to one static object, so a change made through it is
 * seen by every later caller but reaches the profile only through SavePaths. LoadPaths must run
 * before the values are used, as they start empty, and it replaces whatever is in memory.
 */
#include "app/SearchPaths.h"

#include "platform/registry/NumberedEntries.h"
#include "platform/registry/Profile.h"

namespace {

const QString kPaths = QStringLiteral("Paths");

QString PathEntry(std::size_t i)
{
    return QStringLiteral("Path%1").arg(i);
}

// Describes the same value names that PathEntry produces, for the calls that search or delete by
// number. The two must change together.
const QList<NumberedName> &PathEntryNames()
{
    static const QList<NumberedName> names{{QStringLiteral("Path"), QString()}};
    return names;
}

} // namespace

QString MakeSubSection(const QString &section, const QString &name)
{
    return section + QLatin1Char('\\') + name;
}

void SEARCHPATHS::Load(const QString &section)
{
    // A fresh body, so that copies taken earlier (the options dialog's) keep theirs.
    m_items = TSharedVector<QString>();
    for (const int i : StoredListNumbers(section, NumberedValues(section, PathEntryNames())))
        m_items.push_back(GetProfileString(section, PathEntry(std::size_t(i)), QString()));
}

void SEARCHPATHS::Save(const QString &section) const
{
    const std::size_t n = m_items.size();
    // Stored numbers start at 1 and the list at 0. Three folders become Path1 to Path3 with a
    // Count of 3.
    for (std::size_t i = 1; i <= n; ++i)
        WriteProfileString(section, PathEntry(i), m_items[i - 1]);
    WriteProfileInt(section, QStringLiteral("Count"), int(n));
    // After a list shrinks from five folders to three, this removes Path4 and Path5, which the
    // loop above did not overwrite.
    DeleteNumberedValuesAbove(section, PathEntryNames(), int(n));
}

bool SEARCHPATHS::IsSameAs(const SEARCHPATHS &other) const
{
    // Comparing the sizes first also keeps the index below within the other list.
    if (size() != other.size())
        return false;
    for (std::size_t i = 0; i < size(); ++i) {
        if (m_items[i].compare(other.m_items[i], Qt::CaseSensitive) != 0)
            return false;
    }
    return true;
}

SEARCHPATHS &ImagesSearchPaths()
{
    static SEARCHPATHS list;
    return list;
}

SEARCHPATHS &GraphicsSearchPaths()
{
    static SEARCHPATHS list;
    return list;
}

SEARCHPATHS &DesignsSearchPaths()
{
    static SEARCHPATHS list;
    return list;
}

QString &DesignFilesFolder()
{
    static QString folder;
    return folder;
}

QString &DesignGraphicsFolder()
{
    static QString folder;
    return folder;
}

QString &ImageMasksFolder()
{
    static QString folder;
    return folder;
}

QString &CdFolder()
{
    static QString folder;
    return folder;
}

void LoadPaths()
{
    ImagesSearchPaths().Load(MakeSubSection(kPaths, QStringLiteral("Images")));
    GraphicsSearchPaths().Load(MakeSubSection(kPaths, QStringLiteral("Graphics")));
    DesignsSearchPaths().Load(MakeSubSection(kPaths, QStringLiteral("Designs")));
    DesignFilesFolder() = GetProfileString(kPaths, QStringLiteral("Design Files"), QString());
    DesignGraphicsFolder() = GetProfileString(kPaths, QStringLiteral("Design Graphics"), QString());
    ImageMasksFolder() = GetProfileString(kPaths, QStringLiteral("Image Masks"), QString());
    CdFolder() = GetProfileString(kPaths, QStringLiteral("CD"), QString());
}

// The section and value names must match those in LoadPaths, or a saved folder would not be found
// at the next load.
void SavePaths()
{
    ImagesSearchPaths().Save(MakeSubSection(kPaths, QStringLiteral("Images")));
    GraphicsSearchPaths().Save(MakeSubSection(kPaths, QStringLiteral("Graphics")));
    DesignsSearchPaths().Save(MakeSubSection(kPaths, QStringLiteral("Designs")));
    WriteProfileString(kPaths, QStringLiteral("Design Files"), DesignFilesFolder());
    WriteProfileString(kPaths, QStringLiteral("Design Graphics"), DesignGraphicsFolder());
    WriteProfileString(kPaths, QStringLiteral("Image Masks"), ImageMasksFolder());
    WriteProfileString(kPaths, QStringLiteral("CD"), CdFolder());
}
