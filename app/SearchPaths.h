#pragma once
// The three ordered folder lists that many features share (images, graphics, designs) and
// the four remembered folders, all kept in the profile section "Paths".
//
// UI thread only.

#include "common/SharedContainers.h"

#include <QString>

/// One ordered list of folder texts as the user entered them; duplicates and empty entries
/// are allowed. Copies share their body until one of them changes.
class SEARCHPATHS
{
public:
    SEARCHPATHS() = default;
    SEARCHPATHS(std::initializer_list<QString> items) : m_items(items) {}

    /// Replaces the list with the section's "Count" entries "Path1".."PathN"; a missing entry
    /// reads as an empty text. Copies held elsewhere keep their entries.
    void Load(const QString &section);
    /// Writes the entries and the count, then deletes the entries beyond the new count that
    /// the old count still covered.
    void Save(const QString &section) const;
    /// Same length and the same text at every position. Letter case counts: folders on this
    /// system are case-sensitive.
    bool IsSameAs(const SEARCHPATHS &other) const;

    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    const QString &operator[](std::size_t index) const { return m_items[index]; }
    void push_back(const QString &folder) { m_items.push_back(folder); }
    void clear() { m_items.clear(); }
    const std::vector<QString> &items() const { return m_items.GetForRead(); }

private:
    TSharedVector<QString> m_items;
};

/// "Paths", a backslash and the name.
QString MakeSubSection(const QString &section, const QString &name);

SEARCHPATHS &ImagesSearchPaths();
SEARCHPATHS &GraphicsSearchPaths();
SEARCHPATHS &DesignsSearchPaths();
QString &DesignFilesFolder();
QString &DesignGraphicsFolder();
QString &ImageMasksFolder();
QString &CdFolder();

void LoadPaths();
void SavePaths();
