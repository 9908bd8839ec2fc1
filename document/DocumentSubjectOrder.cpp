// Sorting and selecting subjects, and the "has ordered" test.
#include "document/DocumentTokenServices.h"
#include "document/ItemsSet.h"
#include "document/SubjectOrder.h"
#include "document/TokenNames.h"
#include "common/TextLines.h"
#include "platform/text/CodePage.h"

#include <set>
#include <vector>

namespace {

// Reduces a comparison result to -1, 0 or 1: 7 gives 1 - 0 = 1 and -7 gives 0 - 1 = -1.
// CompareItems negates results for descending keys, and the most negative 32-bit value could not
// be negated without overflow.
std::int32_t Sign(std::int32_t value)
{
    return (value > 0) - (value < 0);
}

std::int32_t CompareNoCase(const QString &a, const QString &b)
{
    return Sign(text::CompareNoCaseAscii(a, b));
}

bool IdBefore(const QString &a, const QString &b)
{
    return ObjectIDLess()(a, b);
}

} // namespace

// Looks the key names up once per sort, so that CompareItems does not repeat the search for each
// pair. A name that matches nothing leaves both fieldId and pseudo empty, which CompareItems takes
// as the name key for a subject key and as the folder name for a folder key.
RESOLVED_SORT_KEYS CTheDocument::ResolveSortKeys(const CItemsSort &sort) const
{
    RESOLVED_SORT_KEYS resolved;
    for (std::size_t i = 0; i < resolved.keys.size(); ++i) {
        const CItemsSort::KEY &key = sort.keys[i];
        RESOLVED_SORT_KEY &out = resolved.keys[i];
        if (key.type == CItemsSort::KeyItemField) {
            // Real fields are tried first, so a job field that bears the name of one of the pseudo
            // fields below hides it.
            if (GetItemFields().HasName(key.field)) {
                const auto &field = GetItemFields().GetByName(key.field);
                out.fieldId = field.id;
                out.fieldType = field.type;
            } else if (key.field == QLatin1String(TokenNames::Label) || key.field == QLatin1String(TokenNames::ImageTag)
                       || key.field == QLatin1String(TokenNames::ImageNo)) {
                out.pseudo = key.field;
            }
        } else if (key.type == CItemsSort::KeyFolderField) {
            if (GetFolderFields().HasName(key.field)) {
                const auto &field = GetFolderFields().GetByName(key.field);
                out.fieldId = field.id;
                out.fieldType = field.type;
            }
        }
    }
    return resolved;
}

// Compares in stages and returns at the first difference: existence, the sort keys in turn, the
// name key, the tag text, the primary image's number and last the id. A positive result puts a
// after b.
std::int32_t CTheDocument::CompareItems(const QString &a, const QString &b, const CItemsSort &sort,
                                        IItemsSortComparer *comparer, const RESOLVED_SORT_KEYS &keys)
{
    if (a == b)
        return 0;
    const bool aExists = ItemExists(a);
    const bool bExists = ItemExists(b);
    // Ids the job no longer has come before existing subjects, and among themselves go by id, so
    // no value of a missing subject is read further down.
    if (aExists != bExists)
        return aExists ? 1 : -1;
    if (!aExists)
        return IdBefore(a, b) ? -1 : 1;

    IJobImageTokens *images = GetImageTokens();
    // The primary image counts only when the job still has it.
    auto usableImage = [&](const QString &item) {
        const QString image = GetItemPrimaryImage(item);
        return !image.isEmpty() && ImageReferenceExists(image) ? image : QString();
    };
    auto imageNumber = [&](const QString &image) { return images ? images->GetImageNumber(image) : 0; };

    bool nameKeyUsed = false;
    for (std::size_t i = 0; i < keys.keys.size(); ++i) {
        const CItemsSort::KEY &key = sort.keys[i];
        const RESOLVED_SORT_KEY &resolved = keys.keys[i];
        std::int32_t result = 0;
        if (key.type == CItemsSort::KeyItemField) {
            if (resolved.pseudo == QLatin1String(TokenNames::Label)) {
                result = CompareNoCase(GetItemLabel(a), GetItemLabel(b));
            } else if (!resolved.pseudo.isEmpty()) {
                // With an ascending key, subjects with a usable image come before those without.
                // Two subjects without one tie here and go on to the next key.
                const QString imageA = usableImage(a);
                const QString imageB = usableImage(b);
                if (!imageA.isEmpty() && !imageB.isEmpty()) {
                    if (resolved.pseudo == QLatin1String(TokenNames::ImageTag)) {
                        result = images ? CompareNoCase(images->GetImageDisplayName(imageA, 0),
                                                        images->GetImageDisplayName(imageB, 0))
                                        : 0;
                    } else {
                        const std::int32_t na = imageNumber(imageA);
                        const std::int32_t nb = imageNumber(imageB);
                        result = na < nb ? -1 : (na > nb ? 1 : 0);
                    }
                } else if (!imageA.isEmpty()) {
                    result = -1;
                } else if (!imageB.isEmpty()) {
                    result = 1;
                }
            } else if (!resolved.fieldId.isEmpty()) {
                result = CompareDetailValues(GetItemValue(a, resolved.fieldId), GetItemValue(b, resolved.fieldId),
                                             resolved.fieldType);
            } else {
                result = CompareNoCase(GetItemNameKey(a), GetItemNameKey(b));
                // Remembers that the name key has already tied, so that the tie-break after the
                // loop does not compare it again.
                nameKeyUsed = true;
            }
        } else if (key.type == CItemsSort::KeyFolderField) {
            // A home folder that no longer exists counts as none, so its subjects sort with the
            // homeless ones, after the others when the key is ascending.
            auto home = [&](const QString &item) {
                const QString folder = GetItemHomeFolder(item);
                return !folder.isEmpty() && FolderExists(folder) ? folder : QString();
            };
            const QString homeA = home(a);
            const QString homeB = home(b);
            if (!homeA.isEmpty() && !homeB.isEmpty()) {
                result = !resolved.fieldId.isEmpty()
                    ? CompareDetailValues(GetFolderValue(homeA, resolved.fieldId),
                                          GetFolderValue(homeB, resolved.fieldId), resolved.fieldType)
                    : CompareNoCase(GetFolderName(homeA), GetFolderName(homeB));
            } else if (!homeA.isEmpty()) {
                result = -1;
            } else if (!homeB.isEmpty()) {
                result = 1;
            }
        } else if (key.type >= CItemsSort::KeyOwn && comparer) {
            // The comparer gets its key counted from zero: a type of KeyOwn + 2 arrives as 2.
            // Without a comparer such a key ties and the next one decides.
            result = Sign(comparer->Compare(a, b, key.type - CItemsSort::KeyOwn, key.reserved));
        }
        // Descending reverses this key alone; the tie-breaks after the loop run ascending whatever
        // the keys say.
        if (result != 0)
            return key.ascending ? result : -result;
    }

    if (!nameKeyUsed) {
        if (const std::int32_t result = CompareNoCase(GetItemNameKey(a), GetItemNameKey(b)))
            return result;
    }
    if (const std::int32_t result = CompareNoCase(GetItemTagText(a), GetItemTagText(b)))
        return result;

    const QString imageA = usableImage(a);
    const QString imageB = usableImage(b);
    // Two subjects without a usable image are reported equal here and do not reach the id
    // comparison, so their final order depends on the passes in SortItems.
    if (imageA.isEmpty())
        return imageB.isEmpty() ? 0 : 1;
    if (imageB.isEmpty())
        return -1;
    const std::int32_t na = imageNumber(imageA);
    const std::int32_t nb = imageNumber(imageB);
    if (na != nb)
        return na < nb ? -1 : 1;
    return IdBefore(a, b) ? -1 : 1;
}

ID_LIST CTheDocument::SortItems(const ID_SET &set, const CItemsSort &sort, IItemsSortComparer *comparer)
{
    const RESOLVED_SORT_KEYS keys = ResolveSortKeys(sort);
    // The vector starts in the set's own order, which makes the outcome for equal subjects
    // repeatable for the same set and keys.
    std::vector<QString> v(set.ids.begin(), set.ids.end());
    // A Shell sort with halving gaps, kept as it always was: the comparison is not a strict
    // weak order (an own comparer may be anything), and the order it leaves equal subjects
    // in is the order users have seen on their pages.
    const std::ptrdiff_t n = std::ptrdiff_t(v.size());
    // Ten subjects are sorted with gaps 5, 2 and 1. The last pass, with gap 1, is a plain
    // insertion sort over a list that is already roughly in order.
    for (std::ptrdiff_t gap = n / 2; gap > 0; gap /= 2) {
        for (std::ptrdiff_t i = gap; i < n; ++i) {
            // The index is signed and tested before the comparison, so j may fall below zero
            // without v being read there. Each step lowers j, so the loop ends whatever the
            // comparer answers, which std::sort does not promise for an inconsistent comparison.
            for (std::ptrdiff_t j = i - gap; j >= 0 && CompareItems(v[j], v[j + gap], sort, comparer, keys) > 0;
                 j -= gap)
                std::swap(v[j], v[j + gap]);
        }
    }
    return ID_LIST(v);
}

// Gathers everything that is included first and then takes the exclusions away, so an exclusion
// wins: a subject named in itemsIn is still dropped when its folder is in foldersOut. Subjects
// reached by several routes are kept once.
RESOLVED_ITEMS_SET CTheDocument::ResolveItemsSet(const CItemsSet &set)
{
    std::set<QString, ObjectIDLess> chosen;
    for (const QString &folder : set.foldersIn.Items()) {
        // In foldersIn an empty id stands for the whole job, not just for subjects without a
        // folder.
        if (folder.isEmpty()) {
            const ID_LIST items = GetItemIds();
            chosen.insert(items.Items().begin(), items.Items().end());
        } else if (FolderExists(folder)) {
            const ID_LIST items = GetFolderItemIds(folder);
            chosen.insert(items.Items().begin(), items.Items().end());
        }
    }
    for (const QString &item : set.itemsIn.Items())
        if (ItemExists(item))
            chosen.insert(item);
    for (const QString &folder : set.foldersOut.Items()) {
        const ID_LIST items = GetFolderItemIds(folder);
        for (const QString &item : items.Items())
            chosen.erase(item);
    }
    for (const QString &item : set.itemsOut.Items())
        chosen.erase(item);

    RESOLVED_ITEMS_SET resolved;
    auto &all = resolved.all.ids.GetForWrite();
    auto &withoutImages = resolved.withoutImages.ids.GetForWrite();
    for (const QString &item : chosen) {
        all.insert(item);
        if (!ItemHasImages(item))
            withoutImages.insert(item);
    }
    return resolved;
}

// One enabled kind of order that counts is enough; the checks run pack, composite, group and stop
// at the first hit.
bool CTheDocument::ItemHasOrdered(const QString &item)
{
    TokenServices &services = Services();
    const HAS_ORDERED_OPTIONS options = services.hasOrderedOptions ? services.hasOrderedOptions() : HAS_ORDERED_OPTIONS();
    if (!options.hasOrderedOrder)
        return false;
    IJobOrders *orders = services.orders.get();
    if (!orders)
        return false; // no orders kept: nobody has ordered
    if (options.pack) {
        // The ignore list is split again just when its text changes, as this test runs once per
        // subject. The ignoreBuilt flag makes the first call build the list even if the two texts
        // already agree.
        if (!services.ignoreBuilt || services.ignoreText != options.packIgnore) {
            services.ignoreCodes.clear();
            QString rest = options.packIgnore;
            while (!rest.isEmpty()) {
                // ExtractDelimitedField takes the leading code off rest, which is what ends the
                // loop. A text of "A1; ;B2" gives the codes A1 and B2, because blank entries are
                // dropped.
                const QString code = TrimSpaces(ExtractDelimitedField(rest, QLatin1Char(';')));
                if (!code.isEmpty())
                    services.ignoreCodes << code;
            }
            services.ignoreText = options.packIgnore;
            services.ignoreBuilt = true;
        }
        for (const auto &[code, copies] : orders->GetCopiesByCode(item, OrderPortraitPack)) {
            bool ignored = false;
            for (const QString &skip : services.ignoreCodes)
                ignored = ignored || text::EqualsNoCaseAscii(code, skip);
            // A single pack code outside the ignore list settles it; if all of them are ignored,
            // the composite and group orders still get their turn.
            if (!ignored)
                return true;
        }
    }
    if (options.composite && orders->CountCopies(item, OrderCompositeGroup) != 0)
        return true;
    if (options.group && orders->CountCopies(item, OrderTraditionalGroup) != 0)
        return true;
    return false;
}
