/*
 * Tests fill the public maps and fields directly, hand a double to the document as a shared
 * pointer, and can keep their own pointer to change an answer between two expansions. Look-ups go
 * by id or name, and a miss gives an empty or zero value instead of an error, so a token test can
 * drive the unknown case by leaving an entry out. The image and order doubles keep no record of
 * calls, while the graphics double logs what it was asked. The field builder at the end makes the
 * definitions that the values in such tests are keyed by.
 */
#pragma once
// Doubles of the services the job's tokens and subject order ask for: the image store's
// look-ups, job graphics and orders, each answering from plain fields.
#include "document/Document.h"
#include "document/JobServices.h"
#include "engine/imaging/PageObject.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace tokentest {

// The defaults describe an unlinked image numbered 0 without poses or field values, so a test sets
// just what it checks.
struct FakeImage
{
    std::int32_t number = 0;
    QString displayName;
    bool linked = false;
    std::set<QString> poses;
    CDetailsValues values;
};

class FakeImageStore : public IJobImageTokens
{
public:
    std::map<QString, FakeImage> images;
    // What GetImageCount answers; the images above need not all be counted.
    std::int32_t count = 0;

    QString GetImageIdByNumber(std::int32_t number) override
    {
        // The map is walked in id order and the first match wins, so of two images with the same
        // number the one with the lower id answers. An image left at number 0 is found by asking
        // for 0.
        for (const auto &[id, image] : images)
            if (image.number == number)
                return id;
        return {};
    }
    bool ImageReferenceExists(const QString &reference) override
    {
        // A leading "@" means a look-up by number: "@7" becomes 7 and exists if some image has
        // number 7. Text that is no number converts to 0 and so matches an image numbered 0.
        // Without the "@" the reference is taken as an id.
        if (reference.startsWith(QLatin1Char('@')))
            return !GetImageIdByNumber(reference.mid(1).toInt()).isEmpty();
        return images.count(reference) != 0;
    }
    std::set<QString> GetImagePoses(const QString &id) override
    {
        const auto it = images.find(id);
        return it == images.end() ? std::set<QString>() : it->second.poses;
    }
    std::int32_t GetImageNumber(const QString &id) override
    {
        const auto it = images.find(id);
        // An unknown id gives 0, the same as an image whose number was not set; the token test for
        // the id "GONE" relies on this 0.
        return it == images.end() ? 0 : it->second.number;
    }
    QString GetImageDisplayName(const QString &id, std::int32_t) override
    {
        const auto it = images.find(id);
        return it == images.end() ? QString() : it->second.displayName;
    }
    bool IsImageLinked(const QString &id) override
    {
        const auto it = images.find(id);
        return it != images.end() && it->second.linked;
    }
    std::int32_t GetImageCount() override { return count; }
    bool GetImageValues(const QString &id, CDetailsValues &values) override
    {
        const auto it = images.find(id);
        // On a miss the caller's values stay as they were, so the result must be checked before
        // they are used.
        if (it == images.end())
            return false;
        values = it->second.values;
        return true;
    }
};

// A drawable that only keeps its fit mode: all a picture token does to the graphic it hands
// out is to leave the fit to whatever holds it.
class FakeGraphicImage : public jvqImage::IFrameObject
{
public:
    // Starting at stretch lets a test see through GetFitMode whether a caller has set another
    // mode.
    std::int32_t fit = jvqImage::FIT_STRETCH;

    jvqImage::TJvqSize GetSize() const override { return {}; }
    void SetSize(const jvqImage::TJvqSize &) override {}
    jvqImage::Frame GetFrame() const override { return {}; }
    // The copy takes the fit mode along but is an object of its own, so a later SetFitMode on one
    // does not reach the other.
    std::shared_ptr<IFrameObject> Duplicate() const override { return std::make_shared<FakeGraphicImage>(*this); }
    Variant GetProperty(const QString &) const override { return {}; }
    void SetProperty(const QString &, const Variant &) override {}
    void RemoveProperty(const QString &) override {}
    std::vector<QString> PropertyNames() const override { return {}; }
    std::int32_t GetFitMode() const override { return fit; }
    void SetFitMode(std::int32_t mode) override { fit = mode; }
    bool GetClip(jvqImage::Frame *) const override { return false; }
    void SetClip(bool, const jvqImage::Frame &) override {}
    void Update(std::int32_t) override {}
    void SetImageSize(const jvqImage::TJvqSize &) override {}
    // The sink is not kept, so no event is ever sent to it, and each caller gets the same cookie
    // 0.
    std::uint32_t Advise(const std::shared_ptr<jvqImage::IImageEvents> &) override { return 0; }
    void Unadvise(std::uint32_t) override {}
    QString KindName() const override { return QStringLiteral("graphic"); }
};

class FakeGraphics : public IJobGraphics
{
public:
    // Graphic name to its image object; a null object is a graphic without one.
    std::map<QString, std::shared_ptr<jvqImage::IFrameObject>> graphics;
    // One entry is added to both lists per call, so the same index in asked and flags describes
    // the same request.
    QStringList asked;
    std::vector<std::int32_t> flags;

    GRAPHIC_CACHE_ENTRY LoadGraphic(const QString &name, std::int32_t flag) override
    {
        // Logged before the look-up, so requests for unknown graphics are recorded too.
        asked << name;
        flags.push_back(flag);
        GRAPHIC_CACHE_ENTRY result;
        const auto it = graphics.find(name);
        if (it == graphics.end())
            return result;
        // A found name gets kind 1 even when its frame is null; this is what sets it apart from an
        // unknown name, which returns the untouched default entry.
        result.kind = 1;
        result.frame = it->second;
        return result;
    }
};

struct FakeOrder
{
    QString format, text, description, comment;
    COleCurrency total;
    bool paid = false;
    std::vector<std::pair<QString, std::int32_t>> packs;
    std::int32_t composites = 0;
    std::int32_t groups = 0;
};

class FakeOrders : public IJobOrders
{
public:
    std::map<QString, FakeOrder> orders;

    // The one query that tells a missing order from an order whose fields are all empty; the
    // others answer the same for both.
    bool HasOrder(const QString &item) override { return orders.count(item) != 0; }
    QString FormatOrder(const QString &item) override { return Get(item).format; }
    QString GetOrderText(const QString &item) override { return Get(item).text; }
    QString DescribeOrder(const QString &item) override { return Get(item).description; }
    COleCurrency GetOrderTotal(const QString &item) override { return Get(item).total; }
    bool IsPaid(const QString &item) override { return Get(item).paid; }
    QString GetPaymentComment(const QString &item) override { return Get(item).comment; }
    std::vector<std::pair<QString, std::int32_t>> GetCopiesByCode(const QString &item, std::int32_t kind) override
    {
        // Packs are reported for the portrait kind alone; another kind gives an empty list even if
        // the order has packs.
        return kind == OrderPortraitPack ? Get(item).packs : std::vector<std::pair<QString, std::int32_t>>();
    }
    std::int32_t CountCopies(const QString &item, std::int32_t kind) override
    {
        if (kind == OrderCompositeGroup)
            return Get(item).composites;
        if (kind == OrderTraditionalGroup)
            return Get(item).groups;
        return 0;
    }

private:
    // Returns a copy, so a missing order can be answered with a default one. Using find rather
    // than the index operator keeps the map unchanged, otherwise HasOrder would turn true after a
    // mere question.
    FakeOrder Get(const QString &item) const
    {
        const auto it = orders.find(item);
        return it == orders.end() ? FakeOrder() : it->second;
    }
};

// A field record for building field lists in tests.
inline CDetailsFields::FIELD Field(const QString &id, const QString &name, std::int32_t type = DetailFieldText,
                                   std::int32_t special = DetailRoleNone)
{
    // The id is the key under which values are stored, and the name is what a token asks for: with
    // id "f2" and name "Lastname", a value set on "f2" answers "@Lastname".
    CDetailsFields::FIELD field;
    field.id = id;
    field.name = name;
    field.type = type;
    field.special = special;
    return field;
}

} // namespace tokentest
