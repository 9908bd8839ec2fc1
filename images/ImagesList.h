#pragma once
// The image record (identity, number, source file name, the operator's adjustments, status
// flags and detail data) and the job's list of them, kept in number order and indexed by id,
// file name and file title. The bitmaps live in the job file, not here.

#include "common/BulkMemory.h"
#include "common/ColorCorrect.h"
#include "engine/components/ImportAdjust.h"
#include "common/ObjectID.h"
#include "common/SharedContainers.h"
#include "document/details/Details.h"
#include "document/details/DetailsValues.h"
#include "document/FlatIndex.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace jvq {
class Archive;
}

struct CROPSCALE
{
    double x = 0.0;
    double y = 0.0;
    double scale = 1.0;
    // Only the three reals are stored; the aspect part lives in memory.
    std::uint8_t trimToAspect = 0;
    std::int32_t aspectWidth = 1;
    std::int32_t aspectHeight = 1;

    bool operator==(const CROPSCALE &) const = default;
};

// The shape of a chroma-key area (its kind).
enum KeyAreaShape : std::int32_t { KeyAreaRectangle = 0, KeyAreaEllipse = 1 };

// One chroma-key area: a KeyAreaShape and four integers.
using KEY_AREA = std::array<std::int32_t, 5>;
using KEY_AREA_LIST = std::vector<KEY_AREA>;

// Which of a key's two area lists: the protect areas (CHROMAKEY::areas1), kept opaque, or the
// garbage areas (CHROMAKEY::areas2), made transparent.
enum class KeyAreaList : int { Protect = 1, Garbage = 2 };

// How a chroma key is given (stored in its mode).
enum ChromaKeyMode : std::int32_t {
    ChromaKeyHue = 0,        // a simple hue key: base colour, offset, ranges and tolerances
    ChromaKeyParameters = 1, // the parameter text of the chroma-key component (and its areas)
};

struct CHROMAKEY
{
    // The numbers first, widest to narrowest, so that they pack: every image record holds a key.
    std::int32_t mode = ChromaKeyHue; // a ChromaKeyMode
    std::int32_t baseColor = 0; // 1 green, 2 blue, any other value none
    float tolerance1 = 0.05f;
    float tolerance2 = 0.2f;
    std::int16_t hueOffset = 0;
    std::int16_t range1 = 10;
    std::int16_t range2 = 3;
    std::uint8_t enabled = 0;
    QString parameters;
    KEY_AREA_LIST areas1;
    KEY_AREA_LIST areas2;

    // Whether the key needs to be stored at all. A key with areas is never default: a
    // mode-0 key with areas reads back in mode 1 with an empty text, and calling that
    // default would drop its areas at the next save.
    bool IsDefault() const;
    bool HasAreas() const { return !areas1.empty() || !areas2.empty(); }

    bool operator==(const CHROMAKEY &) const = default;
};
// Every image record holds one: its numbers pack (on a 64-bit build).
static_assert(sizeof(void *) != 8 || sizeof(CHROMAKEY) <= 96);

// " k a b c d k a b c d ...": every integer preceded by one blank; empty for no items.
QString AreaVectorToText(const KEY_AREA_LIST &areas);
// Blank-separated integers five at a time while all five can be read; a kind other than a
// KeyAreaShape ends the list and an incomplete last item is dropped.
KEY_AREA_LIST ParseKeyRegionListText(const QString &text);

// The chroma-key block with its own version word (0x0300 areas, 0x0200 text, 0x0100 hue).
void WriteChromaKey(jvq::Archive &ar, const CHROMAKEY &key);
// Reads into a default key; an unknown version throws BadSchema ("ChromaKey", 291).
void ReadChromaKey(jvq::Archive &ar, CHROMAKEY &key);

struct STORED_CORRECTION
{
    std::int32_t quarterTurns = 0;
    std::uint8_t flipVertical = 0;
    std::uint8_t flipHorizontal = 0;
    QByteArray lut;     // the LUT entry's archive form
    QByteArray sharpen; // the sharpen values' archive form

    bool operator==(const STORED_CORRECTION &) const = default;
};

class CImagesList
{
public:
    enum : std::uint32_t {
        FlagBlank = 0x1,
        FlagOff = 0x2,
        FlagTagged = 0x4,
        FlagDuplicate = 0x8,
        FlagReplaced = 0x100,
        FlagMaskOn = 0x200,
        FlagBackgroundOn = 0x400,
        FlagCorrection = 0x2000,
        FlagPreviewOnly = 0x8000,
    };

    // The parts of a record that nearly every image leaves at their defaults.
    struct EXTRAS
    {
        CHROMAKEY chromaKey;
        CDetailsValues detailValues;
        DETAILS extraDetails;
        STORED_CORRECTION correction;

        bool IsDefault() const;
    };

    // A job holds one for each of its images, a hundred thousand in a large one: the members
    // are in an order that leaves the least padding between them, and the parts nearly every
    // image leaves at their defaults (EXTRAS) live in a block of their own, made when one of
    // them first takes another value. A record without the block reads them as defaults.
    struct IMAGE
    {
        QString id;
        QString fileName;
        CROPSCALE cropScale;
        COLORCORRECT colorCorrect;
        std::int32_t number = 0;
        std::int32_t rotation = 0; // tenths of a degree, counter-clockwise
        std::uint32_t flags = 0;

        IMAGE() = default;
        IMAGE(const IMAGE &other);
        // Records a read makes come from its block (bulk::RecordBlockScope), the others from the heap.
        static void *operator new(std::size_t bytes) { return bulk::TakeRecord(bytes); }
        static void operator delete(void *record, std::size_t bytes) noexcept { bulk::GiveRecord(record, bytes); }
        IMAGE(IMAGE &&) noexcept = default;
        IMAGE &operator=(const IMAGE &other);
        IMAGE &operator=(IMAGE &&) noexcept = default;
        ~IMAGE();

        const CHROMAKEY &GetChromaKey() const { return Extras().chromaKey; }
        const CDetailsValues &GetDetailValues() const { return Extras().detailValues; }
        const DETAILS &GetExtraDetails() const { return Extras().extraDetails; }
        // The LUT and sharpening kept in their archive forms (see SetCorrection).
        const STORED_CORRECTION &GetStoredCorrection() const { return Extras().correction; }
        // A default value given to a record without the block makes none; one that leaves
        // every part at its default lets the block go.
        void SetChromaKey(CHROMAKEY key);
        void SetDetailValues(CDetailsValues values);
        void SetExtraDetails(DETAILS details);
        void SetStoredCorrection(STORED_CORRECTION correction);
        // The key to change in place; makes the block.
        CHROMAKEY &EditChromaKey() { return EditExtras().chromaKey; }
        bool HasExtras() const { return m_extras != nullptr; }

        bool IsPreviewOnly() const { return (flags & FlagPreviewOnly) != 0; }
        // Sets flag 0x2000 and keeps the LUT and sharpening in their archive forms.
        void SetCorrection(const IMPORT_ADJUST &adjust);
        // The kept correction, or the default one when flag 0x2000 is clear.
        IMPORT_ADJUST GetCorrection() const;

    private:
        const EXTRAS &Extras() const;
        EXTRAS &EditExtras();
        void DropDefaultExtras();

        std::unique_ptr<EXTRAS> m_extras;
    };
    // A job holds one for each of its images (on a 64-bit build).
    static_assert(sizeof(void *) != 8 || sizeof(IMAGE) <= 136);

    CImagesList();
    ~CImagesList();
    CImagesList(const CImagesList &) = delete;
    CImagesList &operator=(const CImagesList &) = delete;

    int GetCount() const;
    // The records found may be changed in place, except for what the list is ordered and
    // indexed by (id, number, file name, preview flag): change a copy and SetAt it instead.
    // Positions are 0-based in number order; out of range throws std::out_of_range.
    IMAGE *GetAt(int position) const;
    IMAGE *GetByNumber(std::int32_t number) const;
    IMAGE *Get(const QString &id) const;
    // Records whose name key equals the text (ASCII case ignored); when none, those whose
    // title key does.
    ID_LIST FindByFileName(const QString &name) const;
    bool HasNumber(std::int32_t number) const;
    bool Contains(const QString &id) const;
    bool HasFileName(const QString &name) const;

    void Add(const IMAGE &image);
    void Add(IMAGE &&image);
    void SetAt(int position, const IMAGE &image);
    void RemoveAt(int position);
    void RemoveRecord(const IMAGE &image);
    void Remove(const QString &id);
    void RemoveAll();
    // This list's records, indexes, modified flag and renumbering notes are replaced by the
    // other list's, which is left empty: a list read by one document handed to another.
    void TakeFrom(CImagesList &other);

    // The list's own changed flag: set by the document's image operations, cleared when the
    // job is read, saved or cleared.
    bool IsModified() const { return m_modified; }
    void SetModified(bool modified = true) { m_modified = modified; }

    // Where the list first holds what the job file cannot keep: the first position whose number
    // repeats the one before it, and the first whose id names the same storage as an earlier
    // image's (FirstSharedStorageName); each is the count when there is none.
    struct Repeats {
        int number = 0;
        int id = 0;
    };
    // Writes the list, and says where it repeats a number or an id: the walk that writes each
    // record reads its id for the check too, in one hold of the list's lock. A save writes into
    // memory and refuses the list before it goes to the file: written with a repeat, the list is
    // one the open refuses.
    [[nodiscard]] Repeats Write(jvq::Archive &ar) const;
    // Where the list repeats a number or an id, as Write says it; the list is written only when it
    // repeats neither, so a save may write it straight into the job file.
    [[nodiscard]] Repeats WriteUnlessRepeated(jvq::Archive &ar) const;
    // Empties the list, then reads. Ids become storage element names, so an unusable id, or
    // an id met twice, fails the read with BadIndex ("ImagesList"). A record whose number an
    // earlier record of the file holds is kept under a number past every number of the file
    // and noted (RenumberedOnRead); a number that cannot go higher fails the read as well.
    void Read(jvq::Archive &ar);

    // A record that the last Read moved off a number held already.
    struct Renumbered {
        QString id;
        std::int32_t from = 0;
        std::int32_t to = 0;
    };
    const std::vector<Renumbered> &RenumberedOnRead() const { return m_renumbered; }

    static QString FileNameKey(const IMAGE &image);
    static QString FileTitleKey(const IMAGE &image);

private:
    // The records under their file name keys, and previews also under their title keys, with
    // ASCII letters folded (as _stricmp). A job's names are nearly all distinct, so each key
    // takes one slot of a table probed linearly: a 32-bit tag of its folded hash and the first
    // record of the key, whose text is compared in place (nothing is copied or allocated to
    // find a name). The further records of a key, rare, wait in order in a list of their own.
    // A record's file name and preview flag must not change while it is filed.
    class NameIndex
    {
    public:
        enum Kind : std::uint32_t { Name = 0, Title = 1 };
        // Files the record after the records already filed under its key.
        void Add(const IMAGE *record, Kind kind);
        // Unfiles the record; the records after it under its key move up. Never throws.
        void Remove(const IMAGE *record, Kind kind) noexcept;
        // The records under the key, in the order they were filed; none when there are none.
        std::vector<const IMAGE *> Find(QStringView key, Kind kind) const;
        bool Contains(QStringView key, Kind kind) const { return FindSlot(key, kind) != kNone; }
        void Reserve(std::size_t keys);
        void Clear();

    private:
        static constexpr std::size_t kNone = ~std::size_t(0);
        std::size_t FindSlot(QStringView key, Kind kind) const;
        std::size_t FindSlot(QStringView key, Kind kind, std::uint32_t tag) const;
        std::size_t Home(std::uint32_t tag) const { return (tag >> 2) & m_mask; }
        void Place(std::uint32_t tag, const IMAGE *record);
        void Rehash(std::size_t capacity);
        void EraseSlot(std::size_t slot) noexcept;
        // The slot's first record goes; the next one of its key, if any, takes the slot.
        void RemoveFirst(std::size_t slot) noexcept;
        bool RemoveLater(std::size_t slot, const IMAGE *record) noexcept;

        std::vector<std::uint32_t> m_tags; // 0: an empty slot
        std::vector<const IMAGE *> m_records;
        std::size_t m_mask = 0;
        std::size_t m_used = 0;
        // The records of a key after its first one, in the order they were filed, under the
        // first one and the kind (a preview is the first of its name and of its title). A
        // tree: its node moves to another first record without allocating.
        using Group = std::pair<const IMAGE *, Kind>;
        std::map<Group, std::vector<const IMAGE *>> m_later;
    };
    // The keys of FileNameKey and FileTitleKey as views of the record's file name.
    static QStringView NameKeyOf(const IMAGE &image);
    static QStringView TitleKeyOf(const IMAGE &image);
    static QStringView KeyOf(const IMAGE &image, NameIndex::Kind kind)
    {
        return kind == NameIndex::Name ? NameKeyOf(image) : TitleKeyOf(image);
    }
    // A preview's title key is its name key without the extension; a title key equal to the
    // name key is not filed (see Insert).
    static bool IsTitled(const IMAGE &image) { return TitleKeyOf(image) != NameKeyOf(image); }
    // The record of the number: of two records of one number (Add does not refuse one) the one
    // added first, which is the later in the list. Null when none has it.
    IMAGE *FindNumber(std::int32_t number) const;
    std::size_t LowerBound(std::int32_t number) const;
    // Adds the record to the list and every index. With unique, a record whose id or number
    // is there already is not added (false) and nothing changes. With idFiled the id index
    // holds the record already (a job's open files all ids at once) and is left as it is.
    // The record is taken only when added.
    bool Insert(std::unique_ptr<IMAGE> &&record, bool unique, bool idFiled = false);
    // Adds the records a read gave, in their order (see Read); the vector ends empty.
    void AddRead(std::vector<std::unique_ptr<IMAGE>> &records);
    // When a record's id names the same bitmap storage as an earlier record's, adds the
    // records before it (AddRead) and throws BadIndex; otherwise changes nothing.
    void RefuseSharedStorageNames(std::vector<std::unique_ptr<IMAGE>> &records);
    void RemoveIndex(std::size_t position);
    void Reserve(std::size_t count);

    mutable std::recursive_mutex m_lock;
    // In number order: a look-up by number is a binary search.
    std::vector<std::unique_ptr<IMAGE>> m_images;
    // Two ids are the same id exactly when their texts are equal (the id order is total and
    // tells every two texts apart), so the id index hashes the text: a look-up costs the same
    // in a job of 20,000 images as in one of 20. Its slots hold the record alone (a record's
    // id never changes while it is in the list), so a job's open files each record in a
    // table of a few hundred kilobytes instead of megabytes.
    struct IdOf {
        const QString &operator()(const IMAGE *image) const { return image->id; }
    };
    TFlatIndex<QString, IMAGE *, TFlatIndexHash<QString>, IdOf> m_byId;
    NameIndex m_byFileName;
    bool m_modified = false;
    std::vector<Renumbered> m_renumbered;
};

void WriteImageRecord(jvq::Archive &ar, const CImagesList::IMAGE &image);
// Reads one record into image, which the caller gives with its defaults.
void ReadImageRecord(jvq::Archive &ar, CImagesList::IMAGE &image);

// True when an id can serve as a storage element name ("-" + id): 1 to 29 characters,
// none a control character or one of / \ : !
bool IsSafeImageId(const QString &id);
