#pragma once
// The image record (identity, number, source file name, the operator's adjustments, status
// flags and detail data) and the job's list of them, kept in number order and indexed by
// number, id, file name and file title. The bitmaps live in the job file, not here.

#include "common/ColorCorrect.h"
#include "engine/components/ImportAdjust.h"
#include "common/ObjectID.h"
#include "common/SharedContainers.h"
#include "document/details/Details.h"
#include "document/details/DetailsValues.h"
#include "document/FlatIndex.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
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

    // A job holds one for each of its images, tens of thousands: the members are in an order
    // that leaves the least padding between them.
    struct IMAGE
    {
        QString id;
        QString fileName;
        CROPSCALE cropScale;
        COLORCORRECT colorCorrect;
        std::int32_t number = 0;
        std::int32_t rotation = 0; // tenths of a degree, counter-clockwise
        std::uint32_t flags = 0;
        CHROMAKEY chromaKey;
        CDetailsValues detailValues;
        DETAILS extraDetails;
        STORED_CORRECTION correction;

        bool IsPreviewOnly() const { return (flags & FlagPreviewOnly) != 0; }
        // Sets flag 0x2000 and keeps the LUT and sharpening in their archive forms.
        void SetCorrection(const IMPORT_ADJUST &adjust);
        // The kept correction, or the default one when flag 0x2000 is clear.
        IMPORT_ADJUST GetCorrection() const;
    };

    CImagesList();
    ~CImagesList();
    CImagesList(const CImagesList &) = delete;
    CImagesList &operator=(const CImagesList &) = delete;

    int GetCount() const;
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

    // The list's own changed flag: set by the document's image operations, cleared when the
    // job is read, saved or cleared.
    bool IsModified() const { return m_modified; }
    void SetModified(bool modified = true) { m_modified = modified; }

    void Write(jvq::Archive &ar) const;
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
    // ASCII letters compared without case, every other unit as it is (as _stricmp).
    struct NoCaseLess {
        bool operator()(const QString &a, const QString &b) const;
    };
    // A tree: a job's names come in order (an import writes a card's files in order), so each
    // goes in at the end next to the one before, where a hash would scatter them over a table
    // as large as the job.
    // Each name leads to its record (as the number and id indexes do), not to a copy of its id.
    using NameIndex = std::multimap<QString, const IMAGE *, NoCaseLess>;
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
    static void EraseFrom(NameIndex &index, const QString &key, const IMAGE *record);
    void Reserve(std::size_t count);

    mutable std::recursive_mutex m_lock;
    std::vector<std::unique_ptr<IMAGE>> m_images;
    // Numbers come in order: a node-based table keeps their hashes (the numbers themselves) in
    // order too, so filing them walks memory in order, where a spreading hash would not.
    std::unordered_map<std::int32_t, IMAGE *> m_byNumber;
    // Two ids are the same id exactly when their texts are equal (the id order is total and
    // tells every two texts apart), so the id index hashes the text: a look-up costs the same
    // in a job of 20,000 images as in one of 20. Its slots hold the record alone (a record's
    // id never changes while it is in the list), so a job's open files each record in a
    // table of a few hundred kilobytes instead of megabytes.
    struct IdOf {
        const QString &operator()(const IMAGE *image) const { return image->id; }
    };
    TFlatIndex<QString, IMAGE *, TFlatIndexHash<QString>, IdOf> m_byId;
    NameIndex m_byName;
    NameIndex m_byTitle;
    bool m_modified = false;
    std::vector<Renumbered> m_renumbered;
};

void WriteImageRecord(jvq::Archive &ar, const CImagesList::IMAGE &image);
// Reads one record into image, which the caller gives with its defaults.
void ReadImageRecord(jvq::Archive &ar, CImagesList::IMAGE &image);

// True when an id can serve as a storage element name ("-" + id): 1 to 29 characters,
// none a control character or one of / \ : !
bool IsSafeImageId(const QString &id);
