/*
 * Turns a tree of page objects into one byte string and back. SavePageEntry writes a magic and a
 * version, then Writer walks the tree from the root, numbering each object when it first meets it
 * and writing just the number when it meets it again. LoadPageEntry checks the head and lets
 * Reader rebuild the objects, and their sharing, from those numbers. Writer and Reader mirror each
 * other field by field, so a change of order or width in one must be made in the other. Failures
 * leave as exceptions, and damaged input reaches the caller as E_FILE_INVALID.
 */
#include "engine/components/PageObjectForm.h"

#include "common/Archive.h"
#include "common/ByteVectorStream.h"
#include "engine/components/Barcode.h"
#include "engine/components/DesignEffects.h"
#include "engine/imaging/Bitmap.h"
#include "engine/imaging/Container.h"
#include "engine/imaging/FillObject.h"
#include "engine/imaging/PageKinds.h"
#include "engine/imaging/PictureItem.h"
#include "engine/imaging/TextObject.h"
#include "engine/imaging/CurvedText.h"
#include "engine/imaging/VectorPicture.h"

#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace components {

using namespace jvqImage;

namespace {

// The placement kind written for a registered name that holds an object (a slot found by
// name and never drawn); items without an object are registered names whatever the kind.
constexpr std::int32_t RegisteredNamePlacement = -1;

// Kind codes of the object records.
enum RecordKind : std::uint16_t {
    // These numbers are stored, so an existing one must keep its meaning. A new kind needs a new
    // number, a test in KindOf, a case in Writer::Record and a case in both switches of
    // Reader::Record.
    KIND_IMAGE = 1,
    KIND_FILL = 2,
    KIND_PICTURE = 3,
    KIND_AREA = 4,
    KIND_HOLDER = 5,
    KIND_BARCODE = 6,
    KIND_TEXT = 7,
    KIND_CURVED_TEXT = 8,
    KIND_VECTOR = 9,
};

// Tags of an object reference.
enum RefTag : std::uint8_t {
    // Nothing follows REF_NULL, a number and a whole record follow REF_NEW, and a number alone
    // follows REF_EARLIER.
    REF_NULL = 0,
    REF_NEW = 1,
    REF_EARLIER = 2,
};

// Kinds of a property value.
enum ValueTag : std::uint8_t {
    VALUE_VARIANT = 0,
    VALUE_OBJECT = 1,
};

// Far deeper than any template; bounds the reader's recursion on hostile bytes.
constexpr int MaxDepth = 200;

// Does not return, which is why KindOf can end with this call and no return value.
[[noreturn]] void FailForm(HRESULT hr, const QString &what)
{
    ThrowComError(hr, QStringLiteral("jvqImage"), what, IID_IImageCollection);
}

[[noreturn]] void Invalid(const QString &what)
{
    // LoadPageEntry lets exactly this error code through unchanged, so messages raised here reach
    // its caller as they are.
    FailForm(E_FILE_INVALID, what);
}

void WriteSize(jvq::Archive &ar, const TJvqSize &s)
{
    ar.WriteInt32(s.units);
    ar.WriteDouble(s.width);
    ar.WriteDouble(s.height);
    ar.WriteDouble(s.rotation);
}

TJvqSize ReadSize(jvq::Archive &ar)
{
    TJvqSize s;
    s.units = ar.ReadInt32();
    s.width = ar.ReadDouble();
    s.height = ar.ReadDouble();
    s.rotation = ar.ReadDouble();
    // A NaN compares false with everything and could slip through later range tests, so it is
    // stopped at the source, as is infinity.
    if (!std::isfinite(s.width) || !std::isfinite(s.height) || !std::isfinite(s.rotation))
        Invalid(QStringLiteral("A size holds a value that is not a number"));
    return s;
}

void WriteFrame(jvq::Archive &ar, const Frame &f)
{
    ar.WriteInt32(f.units);
    ar.WriteDouble(f.cx);
    ar.WriteDouble(f.cy);
    ar.WriteDouble(f.width);
    ar.WriteDouble(f.height);
    ar.WriteDouble(f.rotation);
}

Frame ReadFrame(jvq::Archive &ar)
{
    Frame f;
    f.units = ar.ReadInt32();
    f.cx = ar.ReadDouble();
    f.cy = ar.ReadDouble();
    f.width = ar.ReadDouble();
    f.height = ar.ReadDouble();
    f.rotation = ar.ReadDouble();
    if (!std::isfinite(f.cx) || !std::isfinite(f.cy) || !std::isfinite(f.width) || !std::isfinite(f.height)
        || !std::isfinite(f.rotation))
        Invalid(QStringLiteral("A frame holds a value that is not a number"));
    return f;
}

void WriteBitmap(jvq::Archive &ar, const std::shared_ptr<IBitmap> &bitmap)
{
    // The bitmap is saved to memory first because its byte count has to stand in front of its
    // bytes. The pointer is not tested here; Picture calls this for bitmaps that are present.
    CByteVectorStream stream;
    bitmap->SaveToStream(&stream, 0);
    const auto &bytes = stream.Bytes();
    ar.WriteUInt32(std::uint32_t(bytes.size()));
    ar.WriteBytes(bytes.data(), std::uint32_t(bytes.size()));
}

std::shared_ptr<IBitmap> ReadBitmap(jvq::Archive &ar)
{
    const std::uint32_t count = ar.ReadUInt32();
    const QByteArray bytes = ar.ReadByteArray(count);
    CByteVectorStream stream;
    std::uint32_t written = 0;
    if (FAILED(stream.Write(bytes.constData(), std::uint32_t(bytes.size()), &written)))
        Invalid(QStringLiteral("A bitmap cannot be held"));
    // Writing left the position at the end; without the rewind the bitmap would find nothing to
    // read.
    stream.Seek(0, STREAM_SEEK_SET, nullptr);
    auto bitmap = CreateBitmap();
    try {
        // Whatever COM error the bitmap raises is replaced, so the caller hears of a damaged entry
        // and not of a stream failure.
        bitmap->LoadFromStream(&stream, 0);
    } catch (const ComError &) {
        Invalid(QStringLiteral("A bitmap is damaged"));
    }
    // The bitmap must use up exactly the bytes counted for it; a remainder means that the count or
    // the picture data is wrong.
    if (stream.Position() != bytes.size())
        Invalid(QStringLiteral("A bitmap record has bytes left over"));
    return bitmap;
}

void WriteEffect(jvq::Archive &ar, const std::shared_ptr<IDesignEffect> &effect)
{
    // Kind and Save are reached through EffectBase, so an effect of another class stops the whole
    // save instead of being dropped silently.
    const auto known = std::dynamic_pointer_cast<EffectBase>(effect);
    if (!known)
        FailForm(E_INVALIDARG, QStringLiteral("An effect of a foreign kind cannot be saved"));
    // The settings go into an archive of their own, so that their length is known before they are
    // copied into the entry.
    jvq::TArchiveMemory settings;
    known->Save(settings);
    ar.WriteUInt16(std::uint16_t(known->Kind()));
    ar.WriteUInt32(settings.Length());
    ar.WriteBytes(settings.Data(), settings.Length());
}

std::shared_ptr<IDesignEffect> ReadEffect(jvq::Archive &ar)
{
    // The cast accepts any number; CreateEffect returning null is what marks a kind as unknown.
    const auto kind = EffectKind(ar.ReadUInt16());
    const std::uint32_t count = ar.ReadUInt32();
    const QByteArray bytes = ar.ReadByteArray(count);
    auto effect = CreateEffect(kind);
    if (!effect)
        Invalid(QStringLiteral("Unknown effect kind %1").arg(int(kind)));
    // The effect reads from an archive holding only its own bytes, so a faulty record cannot eat
    // into the one after it.
    jvq::TArchiveMemory settings(bytes);
    effect->Load(settings);
    if (settings.Position() != settings.Length())
        Invalid(QStringLiteral("An effect record has bytes left over"));
    return effect;
}

// One Writer must serve a whole entry, as the object numbers live in its map. If an image holds
// the same fill twice, the image is 0, the first fill is written as REF_NEW with number 1 and its
// record, and the second as REF_EARLIER with number 1.
class Writer
{
public:
    explicit Writer(jvq::Archive &ar) : m_ar(ar) {}

    void Object(const std::shared_ptr<IFrameObject> &object)
    {
        if (!object) {
            m_ar.WriteByte(REF_NULL);
            return;
        }
        // Objects are told apart by address, so two equal but separate objects are both written in
        // full.
        const auto found = m_ids.find(object.get());
        if (found != m_ids.end()) {
            m_ar.WriteByte(REF_EARLIER);
            m_ar.WriteUInt32(found->second);
            return;
        }
        const std::uint32_t id = std::uint32_t(m_ids.size());
        // The number is taken before the record is written, so a parent is numbered before its
        // children. Reader reserves numbers in the same order and refuses any other.
        m_ids.emplace(object.get(), id);
        m_ar.WriteByte(REF_NEW);
        m_ar.WriteUInt32(id);
        Record(object);
    }

private:
    void Record(const std::shared_ptr<IFrameObject> &object)
    {
        const auto base = std::dynamic_pointer_cast<FrameObjectBase>(object);
        if (!base)
            FailForm(E_INVALIDARG, QStringLiteral("An object of a foreign kind cannot be saved"));
        // Found before anything of the record is written; an object of an unsupported class throws
        // here.
        const std::uint16_t kind = KindOf(object);
        m_ar.WriteUInt16(kind);
        // The common part stands at the same place for every kind, which lets Reader read it
        // before the object itself exists.
        Common(*base);
        // The cast results below are used without a null test; that rests on KindOf having just
        // tested the object's class.
        switch (kind) {
        case KIND_IMAGE:
            Image(*QueryInterface<IImage>(object));
            break;
        case KIND_FILL:
            FillRecord(*std::dynamic_pointer_cast<FillObject>(object));
            break;
        case KIND_PICTURE:
            Picture(*std::dynamic_pointer_cast<PictureItem>(object));
            break;
        case KIND_AREA:
            // The area's own kind is the one thing it adds to the common part.
            m_ar.WriteInt32(std::int32_t(std::dynamic_pointer_cast<AreaObject>(object)->Kind()));
            break;
        case KIND_HOLDER:
            Holder(*std::dynamic_pointer_cast<HolderObject>(object));
            break;
        case KIND_BARCODE:
            Barcode(*std::dynamic_pointer_cast<BarcodeObject>(object));
            break;
        case KIND_TEXT:
        case KIND_CURVED_TEXT:
            // Texts and vector pictures keep forms of their own; each goes behind its byte count.
            Counted(std::dynamic_pointer_cast<RichTextObject>(object)->SaveToBytes());
            break;
        case KIND_VECTOR:
            Counted(std::dynamic_pointer_cast<VectorItem>(object)->SaveToBytes());
            break;
        default:
            break;
        }
    }

    void Counted(const QByteArray &bytes)
    {
        m_ar.WriteUInt32(std::uint32_t(bytes.size()));
        m_ar.WriteBytes(bytes.constData(), std::uint32_t(bytes.size()));
    }

    static std::uint16_t KindOf(const std::shared_ptr<IFrameObject> &object)
    {
        // The first cast that fits decides, so a class derived from another one in this list has
        // to be tested before its base.
        if (std::dynamic_pointer_cast<CompositeImage>(object))
            return KIND_IMAGE;
        if (std::dynamic_pointer_cast<FillObject>(object))
            return KIND_FILL;
        if (std::dynamic_pointer_cast<PictureItem>(object))
            return KIND_PICTURE;
        if (std::dynamic_pointer_cast<AreaObject>(object))
            return KIND_AREA;
        if (std::dynamic_pointer_cast<HolderObject>(object))
            return KIND_HOLDER;
        if (std::dynamic_pointer_cast<BarcodeObject>(object))
            return KIND_BARCODE;
        if (std::dynamic_pointer_cast<TextObject>(object))
            return KIND_TEXT;
        if (std::dynamic_pointer_cast<CurvedTextObject>(object))
            return KIND_CURVED_TEXT;
        if (std::dynamic_pointer_cast<VectorItem>(object))
            return KIND_VECTOR;
        FailForm(E_INVALIDARG, QStringLiteral("Objects of the kind \"%1\" cannot be saved").arg(object->KindName()));
    }

    void Common(const FrameObjectBase &o)
    {
        WriteSize(m_ar, o.GetSize());
        WriteSize(m_ar, o.GetImageSize());
        m_ar.WriteInt32(o.GetFitMode());
        Frame clip;
        const bool on = o.GetClip(&clip);
        m_ar.WriteByte(on ? 1 : 0);
        // Written whether the clip is on or off, so the layout of the common part does not depend
        // on the flag.
        WriteFrame(m_ar, clip);
        const auto names = o.PropertyNames();
        m_ar.WriteUInt32(std::uint32_t(names.size()));
        for (const QString &name : names) {
            const Variant value = o.GetProperty(name);
            jvq::WriteArchiveString(m_ar, name);
            if (value.Type() == VT_UNKNOWN || value.Type() == VT_DISPATCH) {
                // Objects held by properties go through Object like image items, so one that is
                // both a property value and an item is stored once and is shared again after
                // loading. A null object pointer fails this cast too and is refused.
                const auto frame = std::dynamic_pointer_cast<IFrameObject>(
                    std::static_pointer_cast<IUnknown>(value.ObjectPtr()));
                if (!frame)
                    FailForm(E_INVALIDARG, QStringLiteral("The property \"%1\" holds an object that cannot be saved").arg(name));
                m_ar.WriteByte(VALUE_OBJECT);
                Object(frame);
            } else {
                m_ar.WriteByte(VALUE_VARIANT);
                m_ar.WriteVariant(value);
            }
        }
        // Effects are written in index order and Reader adds them in the order read, so their
        // sequence is kept.
        m_ar.WriteUInt32(std::uint32_t(o.GetEffectCount()));
        for (int i = 0; i < o.GetEffectCount(); ++i)
            WriteEffect(m_ar, o.GetEffect(i));
    }

    void Image(const IImage &image)
    {
        m_ar.WriteUInt32(std::uint32_t(image.GetCount()));
        for (int i = 0; i < image.GetCount(); ++i) {
            jvq::WriteArchiveString(m_ar, image.GetItemName(i));
            WriteFrame(m_ar, image.GetItemFrame(i));
            const Placement p = image.GetItemPlacement(i);
            // An item without an object is always a registered name; one with an object
            // says so by its placement kind.
            const bool markSlot = image.IsRegisteredName(i) && image.GetItem(i);
            // Three cases: a drawn item stores its own placement kind; a registered name with an
            // object stores -1 in place of its kind; a registered name without an object stores
            // its own kind, since the null reference after it already tells Reader what it is.
            m_ar.WriteInt32(markSlot ? RegisteredNamePlacement : p.kind);
            WriteFrame(m_ar, p.frame);
            Object(image.GetItem(i));
        }
    }

    void FillRecord(const FillObject &fill)
    {
        m_ar.WriteInt32(fill.GetMode());
        m_ar.WriteDouble(fill.GetOpacity());
        m_ar.WriteDouble(fill.GetAngle());
        m_ar.WriteUInt32(fill.GetColor(0));
        m_ar.WriteUInt32(fill.GetColor(1));
    }

    void Picture(const PictureItem &picture)
    {
        const std::shared_ptr<IBitmap> bitmaps[3] = {picture.GetBitmap(), picture.GetMask(), picture.GetBackground()};
        // One bit per bitmap: 1 picture, 2 mask, 4 background. A picture with a background but no
        // mask gives 1 + 4 = 5, and two bitmaps follow in that order.
        std::uint8_t present = 0;
        for (int i = 0; i < 3; ++i)
            if (bitmaps[i])
                present |= std::uint8_t(1u << i);
        m_ar.WriteByte(present);
        for (const auto &bitmap : bitmaps)
            if (bitmap)
                WriteBitmap(m_ar, bitmap);
        const CropSettings crop = picture.GetCrop();
        m_ar.WriteDouble(crop.cx);
        m_ar.WriteDouble(crop.cy);
        m_ar.WriteDouble(crop.scale);
        double w = 1, h = 1;
        const bool on = picture.GetAspect(&w, &h);
        m_ar.WriteDouble(w);
        m_ar.WriteDouble(h);
        m_ar.WriteByte(on ? 1 : 0);
    }

    void Holder(const HolderObject &holder)
    {
        m_ar.WriteInt32(std::int32_t(holder.Kind()));
        const HolderRecord record = holder.GetHolderRecord();
        // No count is written, so the size of HolderRecord is itself part of the format; changing
        // it would shift everything after it.
        m_ar.WriteBytes(record.data(), std::uint32_t(record.size()));
        m_ar.WriteGuid(holder.GetIdentity());
        Object(holder.GetContent());
        // Nothing marks these two fields in the bytes. Reader knows of them from the class that
        // the holder kind produces, so the kind and the class must stay tied together.
        if (const auto *labeled = dynamic_cast<const LabeledHolder *>(&holder)) {
            m_ar.WriteVariant(labeled->GetValue());
            jvq::WriteArchiveString(m_ar, labeled->GetLabel());
        }
    }

    void Barcode(const BarcodeObject &barcode)
    {
        m_ar.WriteInt32(barcode.GetType());
        jvq::WriteArchiveString(m_ar, barcode.GetText());
        m_ar.WriteInt16(barcode.GetCharsPerInch());
        m_ar.WriteUInt32(barcode.GetColor());
    }

    jvq::Archive &m_ar;
    std::map<const IFrameObject *, std::uint32_t> m_ids;
};

// One Reader serves a whole entry: the position in m_objects is the object's number, so a second
// Reader would not resolve references to the first one's objects.
class Reader
{
public:
    explicit Reader(jvq::Archive &ar) : m_ar(ar) {}

    std::shared_ptr<IFrameObject> Object(int depth)
    {
        // The root is read at depth 0 and each step into a property, an image item or a holder's
        // content adds one, so depth 200 still passes and 201 is refused.
        if (depth > MaxDepth)
            Invalid(QStringLiteral("Objects nested too deeply"));
        const std::uint8_t tag = m_ar.ReadByte();
        if (tag == REF_NULL)
            return nullptr;
        if (tag == REF_EARLIER) {
            const std::uint32_t id = m_ar.ReadUInt32();
            // Only finished objects may be shared: a reference to one still being read
            // would make a loop.
            if (id >= m_objects.size() || !m_objects[id])
                Invalid(QStringLiteral("A reference names no earlier object"));
            return m_objects[id];
        }
        if (tag != REF_NEW)
            Invalid(QStringLiteral("Unknown object tag %1").arg(tag));
        const std::uint32_t id = m_ar.ReadUInt32();
        // Numbers must count up without gaps: after three objects only 3 is accepted. That is why
        // a plain vector can stand in for a map.
        if (id != m_objects.size())
            Invalid(QStringLiteral("Object numbers out of order"));
        // The empty entry reserves this number before the children take theirs, and while it is
        // null the REF_EARLIER branch refuses references to it.
        m_objects.push_back(nullptr);
        auto object = Record(depth);
        // Stored by index, because reading the children may have grown the vector and moved its
        // elements.
        m_objects[id] = object;
        return object;
    }

private:
    std::shared_ptr<IFrameObject> Record(int depth)
    {
        const std::uint16_t kind = m_ar.ReadUInt16();
        std::shared_ptr<FrameObjectBase> object;
        switch (kind) {
        case KIND_IMAGE:
            object = std::make_shared<CompositeImage>();
            break;
        case KIND_FILL:
            object = std::make_shared<FillObject>();
            break;
        case KIND_PICTURE:
            object = std::make_shared<PictureItem>();
            break;
        case KIND_TEXT:
            object = CreateTextObject();
            break;
        case KIND_CURVED_TEXT:
            object = CreateCurvedText();
            break;
        case KIND_VECTOR:
            object = CreateVectorItem();
            break;
        case KIND_AREA:
        case KIND_HOLDER:
        case KIND_BARCODE:
            break;
        default:
            Invalid(QStringLiteral("Unknown object kind %1").arg(kind));
        }
        // Kinds chosen by a field of their own are made once that field is read; the common
        // part is read first into a scratch object and copied over.
        Common common = ReadCommon(depth);
        // Unknown kinds have already thrown in the first switch, so the default here needs no
        // error of its own.
        switch (kind) {
        case KIND_IMAGE:
            Image(*std::static_pointer_cast<CompositeImage>(object), depth);
            break;
        case KIND_FILL:
            FillRecord(*std::static_pointer_cast<FillObject>(object));
            break;
        case KIND_PICTURE:
            Picture(*std::static_pointer_cast<PictureItem>(object));
            break;
        case KIND_AREA: {
            const std::int32_t area = m_ar.ReadInt32();
            // Tested as a plain number before the cast, so CreateArea is asked for 1 to 4 and
            // nothing else.
            if (area < 1 || area > 4)
                Invalid(QStringLiteral("Unknown area kind %1").arg(area));
            object = CreateArea(AreaKind(area));
            break;
        }
        case KIND_HOLDER:
            object = Holder(depth);
            break;
        case KIND_BARCODE:
            object = Barcode();
            break;
        case KIND_TEXT:
        case KIND_CURVED_TEXT: {
            const std::uint32_t count = m_ar.ReadUInt32();
            std::static_pointer_cast<RichTextObject>(object)->LoadFromBytes(m_ar.ReadByteArray(count));
            break;
        }
        case KIND_VECTOR: {
            const std::uint32_t count = m_ar.ReadUInt32();
            std::static_pointer_cast<VectorItem>(object)->LoadFromBytes(m_ar.ReadByteArray(count));
            break;
        }
        default:
            break;
        }
        // Has to come last: areas, holders and barcodes do not exist until the second switch has
        // run. It also means that the common values win over anything the kind's own part has set.
        Apply(common, *object);
        return object;
    }

    // Holds the common fields between reading and applying them, as some objects are made in
    // between.
    struct Common
    {
        TJvqSize size, imageSize;
        std::int32_t fit = 0;
        bool clipOn = false;
        Frame clip;
        std::vector<std::pair<QString, Variant>> properties;
        std::vector<std::shared_ptr<IDesignEffect>> effects;
    };

    Common ReadCommon(int depth)
    {
        Common c;
        c.size = ReadSize(m_ar);
        c.imageSize = ReadSize(m_ar);
        c.fit = m_ar.ReadInt32();
        c.clipOn = m_ar.ReadByte() != 0;
        c.clip = ReadFrame(m_ar);
        const std::uint32_t count = m_ar.ReadUInt32();
        // A property takes at least 3 bytes: one for the name, one for the tag and one for the
        // value, as with a null object reference.
        CheckCount(count, 3);
        for (std::uint32_t i = 0; i < count; ++i) {
            const QString name = jvq::ReadCString(m_ar);
            const std::uint8_t tag = m_ar.ReadByte();
            if (tag == VALUE_VARIANT) {
                c.properties.emplace_back(name, m_ar.ReadVariant());
            } else if (tag == VALUE_OBJECT) {
                // Property objects draw on the same numbering as items and are read before the
                // owner's own part, in the order in which Writer met them.
                const auto object = Object(depth + 1);
                c.properties.emplace_back(name, Variant::Object(VT_UNKNOWN, std::static_pointer_cast<IUnknown>(object)));
            } else {
                Invalid(QStringLiteral("Unknown property tag %1").arg(tag));
            }
        }
        const std::uint32_t effects = m_ar.ReadUInt32();
        // An effect takes at least 6 bytes: a u16 kind and a u32 length with no settings.
        CheckCount(effects, 6);
        for (std::uint32_t i = 0; i < effects; ++i)
            c.effects.push_back(ReadEffect(m_ar));
        return c;
    }

    // Setters check the values they are given; a refusal means damaged bytes.
    static void Apply(const Common &c, FrameObjectBase &o)
    {
        o.SetSize(c.size);
        o.SetImageSize(c.imageSize);
        o.SetFitMode(c.fit);
        o.SetClip(c.clipOn, c.clip);
        for (const auto &[name, value] : c.properties)
            o.SetProperty(name, value);
        for (const auto &effect : c.effects)
            o.AddEffect(effect);
    }

    // Refuses an impossible count before its loop starts. When the archive cannot tell how much is
    // left, the test is skipped and a short record shows up in the reads themselves.
    void CheckCount(std::uint32_t count, std::uint32_t leastBytesEach)
    {
        const auto left = m_ar.BytesLeft();
        // The product needs 64 bits: 0x60000000 * 3 would wrap to 0x20000000 in 32 bits and could
        // pass for a fitting size.
        if (left && std::uint64_t(count) * leastBytesEach > *left)
            Invalid(QStringLiteral("A count larger than the bytes that follow"));
    }

    void Image(CompositeImage &image, int depth)
    {
        const std::uint32_t count = m_ar.ReadUInt32();
        CheckCount(count, 1 + 48 + 4 + 48 + 1);
        for (std::uint32_t i = 0; i < count; ++i) {
            const QString name = jvq::ReadCString(m_ar);
            const Frame frame = ReadFrame(m_ar);
            Placement p;
            p.kind = m_ar.ReadInt32();
            p.frame = ReadFrame(m_ar);
            const auto object = Object(depth + 1);
            // An item is drawn when it has an object and no slot mark. A null object means a
            // registered name whatever the kind, so it must not reach Add.
            if (object && p.kind != RegisteredNamePlacement) {
                image.Add(object, name, frame, p);
            } else {
                const int index = image.AddRegisteredName(name, object);
                // AddRegisteredName is given no frame, so the frame is set through the index it
                // returns.
                image.SetItemFrame(index, frame);
                // For a marked slot the stored kind is just the mark, not a real placement, so the
                // item keeps the placement it was made with.
                if (p.kind != RegisteredNamePlacement)
                    image.SetItemPlacement(index, p);
            }
        }
    }

    void FillRecord(FillObject &fill)
    {
        // The reads must follow the order of Writer::FillRecord, as nothing in the bytes names the
        // fields.
        fill.SetMode(m_ar.ReadInt32());
        fill.SetOpacity(m_ar.ReadDouble());
        fill.SetAngle(m_ar.ReadDouble());
        fill.SetColor(0, m_ar.ReadUInt32());
        fill.SetColor(1, m_ar.ReadUInt32());
    }

    void Picture(PictureItem &picture)
    {
        const std::uint8_t present = m_ar.ReadByte();
        // Bits above the three known ones are refused: a value of 8 would announce data that
        // nobody here could skip.
        if (present & ~0x7u)
            Invalid(QStringLiteral("Unknown picture flags"));
        std::shared_ptr<IBitmap> bitmaps[3];
        for (int i = 0; i < 3; ++i)
            if (present & (1u << i))
                bitmaps[i] = ReadBitmap(m_ar);
        // Absent bitmaps are passed on as null, so the three setters run for every picture.
        picture.SetBitmap(bitmaps[0]);
        picture.SetMask(bitmaps[1]);
        picture.SetBackground(bitmaps[2]);
        CropSettings crop;
        crop.cx = m_ar.ReadDouble();
        crop.cy = m_ar.ReadDouble();
        crop.scale = m_ar.ReadDouble();
        picture.SetCrop(crop);
        // Read into locals first, because the order in which function arguments are evaluated is
        // not fixed and the reads have to follow the bytes.
        const double w = m_ar.ReadDouble();
        const double h = m_ar.ReadDouble();
        const bool on = m_ar.ReadByte() != 0;
        picture.SetAspect(w, h, on);
    }

    std::shared_ptr<FrameObjectBase> Holder(int depth)
    {
        const std::int32_t kind = m_ar.ReadInt32();
        // Tested before the cast, so CreateHolder is given 1 to 3.
        if (kind < 1 || kind > 3)
            Invalid(QStringLiteral("Unknown holder kind %1").arg(kind));
        const auto holder = CreateHolder(HolderKind(kind));
        HolderRecord record{};
        m_ar.ReadBytes(record.data(), std::uint32_t(record.size()));
        holder->SetHolderRecord(record);
        holder->SetIdentity(m_ar.ReadGuid());
        // The content stands between the identity and the label fields, so it must be read
        // completely, nested objects included, before the value and the label.
        holder->SetContent(Object(depth + 1));
        if (const auto labeled = std::dynamic_pointer_cast<LabeledHolder>(holder)) {
            labeled->PutValue(m_ar.ReadVariant());
            labeled->PutLabel(jvq::ReadCString(m_ar));
        }
        return holder;
    }

    std::shared_ptr<FrameObjectBase> Barcode()
    {
        // The type comes first and the colour last, as in Writer::Barcode; the common part is
        // applied later by Record.
        auto barcode = std::make_shared<BarcodeObject>();
        barcode->SetType(m_ar.ReadInt32());
        barcode->SetText(jvq::ReadCString(m_ar));
        barcode->SetCharsPerInch(m_ar.ReadInt16());
        barcode->SetColor(m_ar.ReadUInt32());
        return barcode;
    }

    jvq::Archive &m_ar;
    std::vector<std::shared_ptr<IFrameObject>> m_objects;
};

} // namespace

QByteArray SavePageEntry(const std::shared_ptr<IFrameObject> &root)
{
    // Refused at once, because Writer would store a null root as a bare REF_NULL, which
    // LoadPageEntry does not accept.
    if (!root)
        FailForm(E_POINTER, QStringLiteral("No object to save"));
    jvq::TArchiveMemory ar(64 * 1024);
    ar.WriteBytes(PageEntryMagic, sizeof PageEntryMagic);
    ar.WriteUInt16(PageEntryVersion);
    // The temporary Writer lives until the whole tree is written, so its numbers hold for the
    // complete entry.
    Writer(ar).Object(root);
    return ar.ToByteArray();
}

std::shared_ptr<IFrameObject> LoadPageEntry(const QByteArray &bytes)
{
    // Six bytes cover the magic and the version. The size is tested first so that the comparison
    // does not run past short input.
    if (bytes.size() < 6 || std::memcmp(bytes.constData(), PageEntryMagic, sizeof PageEntryMagic) != 0)
        Invalid(QStringLiteral("Not a page entry of this program"));
    try {
        jvq::TArchiveMemory ar(bytes);
        ar.Seek(4, 0);
        const std::uint16_t version = ar.ReadUInt16();
        // Only the high byte has to match, so another minor version is let through; it still has
        // to keep this layout, since leftover bytes are refused below.
        if ((version >> 8) != (PageEntryVersion >> 8))
            Invalid(QStringLiteral("Page entry version %1 is not known").arg(version, 4, 16, QLatin1Char('0')));
        auto root = Reader(ar).Object(0);
        if (!root)
            Invalid(QStringLiteral("A page entry without an object"));
        // The root's record must end exactly at the end of the data, which also catches two
        // entries joined together.
        if (ar.Position() != ar.Length())
            Invalid(QStringLiteral("A page entry has bytes left over"));
        return root;
    } catch (const ComError &error) {
        // Errors raised by Invalid already carry the right code and text and go on untouched.
        if (error.Error() == E_FILE_INVALID)
            throw;
        // Other COM errors, such as a setter refusing a value, keep their text but get the one
        // code that callers need to test for.
        Invalid(error.Description());
    } catch (const std::exception &error) {
        // Archive exceptions (a short record) and refused values alike.
        Invalid(QString::fromLocal8Bit(error.what()));
    }
}

} // namespace components
