/*
 * Turns a copied template into a filled page image by replacing tokens, pictures and colours with
 * values from a token source, and offers the mapping, parsing and child-copy helpers used along
 * the way. BuildObjectFrames starts a fill: the root is classified, then either filled directly or
 * walked as a group. In a group, each child that can be filled is first swapped for a copy in its
 * container, and only that copy is changed. One picture cache is passed down through the whole
 * fill, so attribute objects naming the same picture share the result.
 */
#include "composite/PageFrames.h"

#include "composite/RichText.h"
#include "composite/TextStyle.h"
#include "common/MyException.h"
#include "engine/components/Barcode.h"
#include "engine/imaging/FillObject.h"
#include "engine/imaging/PageKinds.h"
#include "engine/imaging/TextObject.h"

using namespace jvqImage;

namespace {

using PictureCache = std::map<QString, std::shared_ptr<IFrameObject>>;

// The object held by a VT_UNKNOWN value, as a frame; null for anything else.
std::shared_ptr<IFrameObject> FrameOfValue(const Variant &value)
{
    // The type is tested before the pointer is cast, and a VT_UNKNOWN value holding a null pointer
    // also counts as no picture.
    if (value.Type() != VT_UNKNOWN || !value.ObjectPtr())
        return nullptr;
    return QueryFrameInterface(std::static_pointer_cast<IUnknown>(value.ObjectPtr()));
}

std::shared_ptr<ImageParseItems> ParseOverRect(const std::shared_ptr<IFrameObject> &object, const RECT &rect)
{
    if (!object)
        throw CMyException(E_POINTER, "E_POINTER", "Render", 364);
    const TJvqSize size = object->GetSize();
    if (size.rotation != 0)
        throw IllegalMappingParameter();
    // The position is half the size, so the frame covers the object's extent from 0 to its width
    // and height. For a 100 by 50 object it is centred on 50, 25, and over the unit rectangle a
    // point at 25 across maps to 0.25.
    const Frame own(size.units, size.width / 2, size.height / 2, size.width, size.height, 0);
    TJvqMapping mapping(rect);
    mapping.SetFrameToRect(own, rect);
    auto items = std::make_shared<ImageParseItems>();
    ParseInto(object, mapping, own, 0, *items);
    return items;
}

void SetHolderContent(const std::shared_ptr<IFrameObject> &object, const std::shared_ptr<IFrameObject> &picture)
{
    // An object that is no content holder is passed over quietly.
    if (const auto holder = QueryInterface<IContentHolder>(object))
        holder->SetContent(picture);
}

void FillBarcodeObject(const std::shared_ptr<components::BarcodeObject> &barcode, CInfoSource *source)
{
    // The barcode's current text serves as the template and is overwritten by its expansion, so
    // the tokens are gone from this object afterwards.
    barcode->SetText(source->ExpandText(barcode->GetText()));
}

// Resolves the attribute's value to a picture in three steps: the cache, the source's field
// evaluation, then a picture lookup with the expanded name. The cache key is the name alone, so
// the properties of the first object that uses a name take part in the lookup and later objects
// receive the same picture object.
void FillAttributePicture(PictureCache &cache, const std::shared_ptr<IFrameObject> &object,
                          const std::shared_ptr<IDesignAttribute> &attribute, CInfoSource *source, bool printFlag)
{
    Variant name = attribute->GetValue();
    QString key;
    if (!name.IsEmpty() && !name.IsNull()) {
        name.ChangeType(VT_BSTR);
        key = name.Text();
    }
    std::shared_ptr<IFrameObject> picture;
    if (const auto cached = cache.find(key); cached != cache.end()) {
        picture = cached->second;
    } else {
        PROPERTY_MAP properties = CollectObjectProperties(object);
        Variant value = source->EvaluateField(key, printFlag ? 1 : 0, &properties);
        if (value.IsEmpty()) {
            const QString expanded = source->ExpandText(key);
            if (!expanded.isEmpty()) {
                value.Clear();
                // A failed lookup may have left something in the value; clearing it makes the
                // picture null below.
                if (!source->GetValueEx(&properties, std::nullopt, expanded, false, value, CInfoSource::ModePicture,
                                        printFlag ? 1 : 0))
                    value.Clear();
            }
        }
        picture = FrameOfValue(value);
        // Without a picture the object keeps the content it came with, and nothing is cached, so
        // the next object with this name asks the source again.
        if (!picture)
            return;
        cache.emplace(key, picture);
    }
    SetHolderContent(object, picture);
}

// No field name is passed, so the object's properties are what tells the source which picture is
// meant. The result therefore depends on the object and bypasses the name cache.
void FillFieldPicture(const std::shared_ptr<IFrameObject> &object, CInfoSource *source, bool printFlag)
{
    PROPERTY_MAP properties = CollectObjectProperties(object);
    const Variant value = source->EvaluateField(std::nullopt, printFlag ? 1 : 0, &properties);
    if (const auto picture = FrameOfValue(value))
        SetHolderContent(object, picture);
}

void FillFillColours(const std::shared_ptr<FillObject> &fill, CInfoSource *source)
{
    // Both present colours are read first, so when only one field yields a colour the other is
    // written back unchanged.
    COLORREF colours[2] = {fill->GetColor(0), fill->GetColor(1)};
    bool replaced = false;
    const QString fields[2] = {QStringLiteral("color1field"), QStringLiteral("color2field")};
    for (int which = 0; which < 2; ++which) {
        const Variant property = fill->GetProperty(fields[which]);
        if (property.Type() != VT_BSTR)
            continue;
        const QString text = property.Text();
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        Variant value;
        // The property is split at its first colon: "a:b:c" resolves "b:c" within "a", while text
        // without a colon is resolved with no first part at all.
        const bool known = colon < 0
                               ? source->Resolve(std::nullopt, text, false, value, CInfoSource::ModeText, 0)
                               : source->Resolve(text.left(colon), text.mid(colon + 1), false, value,
                                                 CInfoSource::ModeText, 0);
        if (!known || value.IsEmpty() || value.IsNull())
            continue;
        Variant asText = value;
        try {
            asText.ChangeType(VT_BSTR);
        } catch (const ComError &) {
            continue; // a value that is no text is no colour
        }
        // The colour is read through the text style parser; text that parses without naming a
        // colour leaves the template's colour in place.
        TEXT_STYLE style;
        style.Parse(asText.Text());
        if (!style.hasColour)
            continue;
        colours[which] = style.colour;
        replaced = true;
    }
    if (replaced) {
        fill->SetColor(0, colours[0]);
        fill->SetColor(1, colours[1]);
    }
}

enum class FillKind { None, Text, Barcode, Attribute, Placeholder, Fill };

// The first match wins, so the order matters. A design attribute receives its picture through the
// content holder interface, so testing for a holder earlier would send it to the nameless lookup
// and ignore its attribute value.
FillKind KindOf(const std::shared_ptr<IFrameObject> &object)
{
    if (QueryInterface<RichTextObject>(object))
        return FillKind::Text;
    if (QueryInterface<components::BarcodeObject>(object))
        return FillKind::Barcode;
    if (QueryInterface<IDesignAttribute>(object))
        return FillKind::Attribute;
    if (QueryInterface<IContentHolder>(object))
        return FillKind::Placeholder;
    if (QueryInterface<FillObject>(object))
        return FillKind::Fill;
    return FillKind::None;
}

// The interfaces are queried again without a null check, so the kind must come from KindOf on this
// object or on the original it was duplicated from.
void FillOne(PictureCache &cache, FillKind kind, const std::shared_ptr<IFrameObject> &object, CInfoSource *source,
             bool printFlag)
{
    switch (kind) {
    case FillKind::Text:
        FillTextObject(*QueryInterface<RichTextObject>(object), source);
        break;
    case FillKind::Barcode:
        FillBarcodeObject(QueryInterface<components::BarcodeObject>(object), source);
        break;
    case FillKind::Attribute:
        FillAttributePicture(cache, object, QueryInterface<IDesignAttribute>(object), source, printFlag);
        break;
    case FillKind::Placeholder:
        FillFieldPicture(object, source, printFlag);
        break;
    case FillKind::Fill:
        FillFillColours(QueryInterface<FillObject>(object), source);
        break;
    case FillKind::None:
        break;
    }
}

// The objects of a group (or of the whole image) at every depth, each replaced in its
// container by a copy that is then filled: a template's objects may be shared by several
// copies of it, and the copy keeps this fill to itself.
void FillGroup(PictureCache &cache, const std::shared_ptr<IFrameObject> &object, CInfoSource *source, bool printFlag)
{
    // Only the item tree is used here, not the mapped frames, yet a root with a rotated size still
    // raises IllegalMappingParameter. The list is taken before any replacement; a container of
    // kind None is never replaced itself, so its children's items still lead to the live
    // container.
    const auto items = ParseOverRect(object, RECT{0, 0, 1, 1});
    for (int i = 0; i < items->Count(); ++i) {
        const auto item = items->At(i);
        const auto parentItem = item ? item->Parent() : nullptr;
        const auto child = item ? item->Object() : nullptr;
        const auto container = parentItem ? QueryInterface<IImage>(parentItem->Object()) : nullptr;
        // The root item has no parent and is skipped here; FillPageObject has already found it to
        // be of kind None.
        if (!child || !container)
            continue;
        const FillKind kind = KindOf(child);
        if (kind == FillKind::None)
            continue;
        // An object placed twice in one container was copied at its first item already.
        if (container->IndexOf(child) < 0)
            continue;
        FillOne(cache, kind, AddChildFrame(container, child), source, printFlag);
    }
}

// The root has no container in which a copy could take its place, so a root that can be filled is
// changed directly. The caller must therefore pass an image of its own.
void FillPageObject(PictureCache &cache, const std::shared_ptr<IFrameObject> &object, CInfoSource *source,
                    bool printFlag)
{
    const FillKind kind = KindOf(object);
    if (kind == FillKind::None)
        FillGroup(cache, object, source, printFlag);
    else
        FillOne(cache, kind, object, source, printFlag);
}

} // namespace

DEVICE_MAPPING InitDeviceMapping(const RECT &device, const RECT &clip)
{
    DEVICE_MAPPING out;
    out.mapping = TJvqMapping(device);
    // The clip is stored as given and is not intersected with the device rectangle.
    out.clip = clip;
    out.flag = 0;
    return out;
}

std::shared_ptr<IFrameObject> QueryFrameInterface(const std::shared_ptr<IUnknown> &object)
{
    return QueryInterface<IFrameObject>(object);
}

std::shared_ptr<ImageParseItems> MapRectToFrame(const std::shared_ptr<IFrameObject> &object, const RECT &rect)
{
    return ParseOverRect(object, rect);
}

std::shared_ptr<IFrameObject> AddChildFrame(const std::shared_ptr<IImage> &container,
                                            const std::shared_ptr<IFrameObject> &object)
{
    // The container is checked first, so a missing container raises even when the object is null
    // too.
    if (!container)
        throw CMyException(E_UNEXPECTED, "E_UNEXPECTED", "Render", 1806);
    if (!object)
        return nullptr;
    // The original is left unchanged for others that hold it; callers must continue with the
    // returned copy, which is now the one in the container.
    auto copy = object->Duplicate();
    container->Replace(object, copy);
    return copy;
}

void BuildObjectFrames(const std::shared_ptr<IFrameObject> &image, CInfoSource *source, bool printFlag)
{
    // Without a source the image is left as it is, tokens included.
    if (!image || !source)
        return;
    // The cache must not outlive this call: its key records neither the source nor the print flag,
    // and both affect which picture is found.
    PictureCache cache;
    FillPageObject(cache, image, source, printFlag);
}

PROPERTY_MAP CollectObjectProperties(const std::shared_ptr<IFrameObject> &object)
{
    PROPERTY_MAP out;
    if (!object)
        return out;
    for (const QString &name : object->PropertyNames())
        if (!name.isEmpty())
            out.emplace(name, object->GetProperty(name));
    return out;
}
