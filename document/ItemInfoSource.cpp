/*
 * Answers a token for one subject by asking sources in a fixed order and stopping at the first
 * that has an answer. Resolve is the way in: its first question has Prepare read the field values,
 * while BuiltInText and the parent folders ask the document again each time. A qualifier picks one
 * source and ends the search there, answered or not. A blank field of the subject, a folder or the
 * job counts as no answer, so the next source can show through. The document must outlive the
 * object, which keeps only its pointer.
 */
#include "document/ItemInfoSource.h"

#include "document/Document.h"
#include "document/DocumentImageLookup.h"
#include "document/JobServices.h"
#include "common/Locale.h"
#include "common/PathUtils.h"
#include "platform/text/CodePage.h"

#include <set>

namespace {

bool IsKeyword(const QString &text, const char *keyword)
{
    return text::EqualsNoCaseAscii(text, QString::fromLatin1(keyword));
}

// Decimal digits of the number, at least 1.
int DigitCount(std::int64_t number)
{
    // Starting at 1 gives 0 one digit; 120 is divided twice (12, then 1) and gives 3.
    int digits = 1;
    while (number >= 10) {
        number /= 10;
        ++digits;
    }
    return digits;
}

} // namespace

CItemInfoSource::CItemInfoSource(CTheDocument *document, const QString &item, const QString &image)
    : m_document(document), m_item(item), m_image(image)
{
}

void CItemInfoSource::Prepare()
{
    m_prepared = true;
    CTheDocument &doc = *m_document;
    // A subject the job does not have leaves the subject and folder values empty, but the job's
    // values are still read and can answer.
    if (doc.ItemExists(m_item)) {
        m_folder = doc.GetItemHomeFolder(m_item);
        m_itemDetails = DETAILS(doc.GetItemFields(), doc.ItemValues(m_item));
        if (!m_folder.isEmpty() && doc.FolderExists(m_folder))
            m_folderDetails = DETAILS(doc.GetFolderFields(), doc.GetFolderValues(m_folder));
    }
    m_jobDetails = DETAILS(doc.GetFileFields(), doc.GetFileValues());
    // Kept in m_image, so that the built-in image tokens and the image's fields speak of the same
    // picture.
    if (m_image.isEmpty())
        m_image = doc.GetItemPrimaryImage(m_item);
    if (!m_image.isEmpty()) {
        CDetailsValues values;
        if (IJobImageTokens *images = doc.GetImageTokens(); images && images->GetImageValues(m_image, values)) {
            m_imageDetails = DETAILS(doc.GetImageFields(), values);
            m_hasImageDetails = true;
        }
    }
}

// Needs Prepare first, for m_folder and m_image. An empty result means no answer, and Resolve goes
// on to the fields; a token that gives text for each subject, such as retouch, hides a field of
// the same name in text mode.
QString CItemInfoSource::BuiltInText(const QString &name)
{
    CTheDocument &doc = *m_document;
    IJobImageTokens *images = doc.GetImageTokens();
    IJobOrders *orders = doc.GetOrdersService();
    const bool imageKnown = !m_image.isEmpty();

    if (IsKeyword(name, "folder"))
        return !m_folder.isEmpty() && doc.FolderExists(m_folder) ? doc.GetFolderName(m_folder) : QString();
    if (IsKeyword(name, "imageno") || IsKeyword(name, "imageno0")) {
        if (!imageKnown)
            return QString();
        const std::int32_t number = images ? images->GetImageNumber(m_image) : 0;
        if (IsKeyword(name, "imageno"))
            return QString::number(number);
        // As many digits as the job's image count has; a job without images still shows
        // the number itself.
        const std::int32_t count = images ? images->GetImageCount() : 0;
        const int width = DigitCount(std::max<std::int32_t>(count, 1));
        // Widened before the sign is turned, as the lowest 32-bit value has no positive
        // counterpart. The sign goes back on after the padding: with 120 images, 7 gives 007 and
        // -7 gives -007.
        QString digits = QString::number(number < 0 ? -std::int64_t(number) : std::int64_t(number));
        if (digits.size() < width)
            digits = QString(width - digits.size(), QLatin1Char('0')) + digits;
        return number < 0 ? QLatin1Char('-') + digits : digits;
    }
    if (IsKeyword(name, "imagetag"))
        return imageKnown && images ? GetPathTitle(images->GetImageDisplayName(m_image, 0)) : QString();
    if (IsKeyword(name, "imagefilename"))
        return imageKnown && images ? GetPathName(images->GetImageDisplayName(m_image, 0)) : QString();
    if (IsKeyword(name, "pose")) {
        if (!imageKnown || !doc.GetImageLookup())
            return QString();
        QStringList poses;
        for (const QString &pose : doc.GetImageLookup()->GetImagePoses(m_image))
            poses << pose;
        return poses.join(QStringLiteral("; "));
    }
    if (IsKeyword(name, "retouch"))
        return doc.GetItemRetouch(m_item) ? QStringLiteral("1") : QStringLiteral("0");
    if (!orders)
        return QString();
    if (IsKeyword(name, "order"))
        return orders->FormatOrder(m_item);
    if (IsKeyword(name, "ordercode"))
        return orders->GetOrderText(m_item);
    if (IsKeyword(name, "orderdecoded") || IsKeyword(name, "orderdescription") || IsKeyword(name, "package"))
        return orders->DescribeOrder(m_item);
    // No order and an order that costs nothing stay distinct: the first gives no text, the second
    // a formatted zero.
    if (IsKeyword(name, "ordercost"))
        return orders->HasOrder(m_item) ? FormatLocalCurrency(orders->GetOrderTotal(m_item)) : QString();
    if (IsKeyword(name, "orderpaid"))
        return orders->HasOrder(m_item) ? QString::number(orders->IsPaid(m_item) ? 1 : 0) : QString();
    if (IsKeyword(name, "ordercomment"))
        return orders->GetPaymentComment(m_item);
    return QString();
}

bool CItemInfoSource::ResolveInFolders(const QString &name, bool quoted, Variant &value, std::int32_t mode,
                                       std::int32_t option)
{
    CTheDocument &doc = *m_document;
    // A tree that loops (a damaged file, a move that skipped CanMoveFolder) ends the walk
    // instead of running forever.
    std::set<QString> seen;
    for (QString folder = m_folder; !folder.isEmpty() && seen.insert(folder).second;
         folder = doc.GetParentFolderId(folder)) {
        // The loop still steps to the parent, so a missing folder does not cut off those above it.
        if (!doc.FolderExists(folder))
            continue;
        Variant found;
        const bool answered = folder == m_folder
            ? doc.GetFieldValueOrGraphic(m_folderDetails, name, quoted, found, mode, option)
            : doc.GetFieldValueOrGraphic(DETAILS(doc.GetFolderFields(), doc.GetFolderValues(folder)), name, quoted,
                                         found, mode, option);
        // A blank field does not end the climb: blank in the home folder and Blue in its parent
        // gives Blue. The caller's value is written only once a filled answer is found.
        if (answered && !found.IsEmpty()) {
            value = found;
            return true;
        }
    }
    return false;
}

bool CItemInfoSource::Resolve(const std::optional<QString> &qualifier, const QString &name, bool quoted,
                              Variant &value, std::int32_t mode, std::int32_t option)
{
    if (!m_document || m_item.isEmpty())
        return false;
    if (!m_prepared)
        Prepare();
    CTheDocument &doc = *m_document;

    // A qualifier is binding: folder means the home folder without its parents, and other words,
    // the empty one included, are refused.
    if (qualifier) {
        if (IsKeyword(*qualifier, "folder"))
            return doc.GetFieldValueOrGraphic(m_folderDetails, name, quoted, value, mode, option);
        if (IsKeyword(*qualifier, "file"))
            return doc.GetFieldValueOrGraphic(m_jobDetails, name, quoted, value, mode, option);
        return false;
    }

    if (mode == ModeText) {
        const QString text = BuiltInText(name);
        if (!text.isEmpty()) {
            value = Variant(text);
            return true;
        }
    }

    // A field that answers to this name settles the token even when its value is empty. Otherwise
    // text mode joins the first and last names, without a leading blank when the first is empty,
    // and ends the search; picture mode goes on to the sources below.
    if (IsKeyword(name, "name")) {
        if (doc.GetFieldValueOrGraphic(m_itemDetails, name, quoted, value, mode, option))
            return true;
        if (mode == ModeText) {
            const QString first = doc.ItemExists(m_item) ? doc.GetItemFirstName(m_item) : QString();
            const QString last = doc.ItemExists(m_item) ? doc.GetItemLastName(m_item) : QString();
            value = Variant(first.isEmpty() ? last : first + QLatin1Char(' ') + last);
            return true;
        }
    }

    Variant found;
    if (doc.GetFieldValueOrGraphic(m_itemDetails, name, quoted, found, mode, option) && !found.IsEmpty()) {
        value = found;
        return true;
    }
    if (ResolveInFolders(name, quoted, value, mode, option))
        return true;
    found.Clear();
    if (doc.GetFieldValueOrGraphic(m_jobDetails, name, quoted, found, mode, option) && !found.IsEmpty()) {
        value = found;
        return true;
    }
    // Here an empty value does count as an answer, so the job's own tokens are asked only when the
    // image's fields do not answer.
    if (m_hasImageDetails && doc.GetFieldValueOrGraphic(m_imageDetails, name, quoted, value, mode, option))
        return true;
    return doc.Resolve(std::nullopt, name, quoted, value, mode, option);
}
