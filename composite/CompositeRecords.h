#pragma once
// The records that describe one composite page definition (its subjects, sort, templates and
// arrangement word), their archive forms as the job file stores them, and the page defaults
// that new composites start from. Plain values: copied whole, compared field by field.
#include "document/ItemsSet.h"
#include "document/details/DetailsValues.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace jvq {
class Archive;
}

/// Low byte of the arrangement word: the arrangement style; the bits below are options.
enum : std::uint16_t {
    ArrangementOriginal = 1,
    ArrangementRectangular = 2,
    ArrangementTheater = 3,
    ArrangementTightest = 0x0100,
    ArrangementNamesSameSize = 0x1000,
};

struct COMPOSITE_SETTINGS
{
    enum Unmatched : std::uint32_t { UnmatchedList = 0, UnmatchedOnPage = 1, UnmatchedIgnore = 2 };

    /// Sorts by the subjects' names ascending.
    COMPOSITE_SETTINGS();

    CItemsSort sort;
    std::uint32_t unmatched = UnmatchedOnPage;
    std::uint8_t flag = 0;

    friend bool operator==(const COMPOSITE_SETTINGS &, const COMPOSITE_SETTINGS &) = default;
};

struct COMPOSITE_DESIGNS
{
    enum Option : std::uint32_t { KeepRotatedWithRest = 0x2 };

    std::int32_t boardPlacement = 0;
    QString pageTemplate;
    QString pageSize; // empty: the page template's own size; else "W:H:M"
    QString blockTemplate;
    QString mainBlockTemplate;
    QString boardTemplate;
    std::uint32_t options = 0;

    // Template names compare with their case: a renamed template is a different design,
    // which is what decides whether a page's tweaks still fit it.
    friend bool operator==(const COMPOSITE_DESIGNS &, const COMPOSITE_DESIGNS &) = default;
};

struct COMPOSITE
{
    QString name;
    CItemsSet items;
    COMPOSITE_SETTINGS settings;
    COMPOSITE_DESIGNS designs;
    std::uint32_t reserved = 0;
    std::uint16_t arrangement = ArrangementOriginal;
    CDetailsValues values;

    friend bool operator==(const COMPOSITE &, const COMPOSITE &) = default;
};

jvq::Archive &WriteComposite(jvq::Archive &ar, const COMPOSITE &composite);
jvq::Archive &ReadComposite(jvq::Archive &ar, COMPOSITE &composite);
/// The items record: a version word, then the items set.
jvq::Archive &WriteCompositeItems(jvq::Archive &ar, const CItemsSet &items);
jvq::Archive &ReadCompositeItems(jvq::Archive &ar, CItemsSet &items);
jvq::Archive &WriteCompositeSettings(jvq::Archive &ar, const COMPOSITE_SETTINGS &settings);
jvq::Archive &ReadCompositeSettings(jvq::Archive &ar, COMPOSITE_SETTINGS &settings);
jvq::Archive &WriteCompositeDesigns(jvq::Archive &ar, const COMPOSITE_DESIGNS &designs);
jvq::Archive &ReadCompositeDesigns(jvq::Archive &ar, COMPOSITE_DESIGNS &designs);

/// What new composites start from; process-wide, UI thread only.
struct PAGE_DEFAULTS
{
    COMPOSITE_SETTINGS settings;
    COMPOSITE_DESIGNS designs;
    std::uint16_t arrangement = ArrangementOriginal | ArrangementTightest;
    bool copiesFromOrder = false;
};

PAGE_DEFAULTS &PageDefaults();
/// Reads "Page Defaults"; a missing or damaged value keeps what was there (or read before
/// the damage) and is never reported.
void LoadPageDefaults();
void SavePageDefaults();

/// Stores what `write` puts in an archive as one binary value, only once the whole record
/// was written: a writer that throws leaves the stored value as it was. False on failure.
bool WriteRecordBlob(const QString &section, const QString &entry, const std::function<void(jvq::Archive &)> &write);

// Each returns false when the record could not be read or written.
bool ReadCompositeSettingsBlob(const QString &section, const QString &entry, COMPOSITE_SETTINGS &settings);
bool ReadCompositeDesignsBlob(const QString &section, const QString &entry, COMPOSITE_DESIGNS &designs);
bool WriteCompositeSettingsBlob(const QString &section, const QString &entry, const COMPOSITE_SETTINGS &settings);
bool WriteCompositeDesignsBlob(const QString &section, const QString &entry, const COMPOSITE_DESIGNS &designs);
