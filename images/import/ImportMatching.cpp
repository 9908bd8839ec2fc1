/*
 * Turns texts stored in a picture's EXIF tags into a key and a list of tokens, and uses them at
 * the end of an import to join images to subjects. The two parsers fill the key and tokens,
 * AddImportedKey collects them per image, and RunPostImport works through the collected list. The
 * matching pass removes the entries it handles from m_keys, so the optional second pass, which
 * makes a new subject per image, sees just those left over. Both passes let events run between
 * entries, so list positions are checked again after each pause.
 */
#include "images/import/ImportMatching.h"

#include "common/MyException.h"
#include "common/ObjectID.h"
#include "common/PumpMessagesAndIdle.h"
#include "document/Document.h"
#include "document/DocumentFoldersEvents.h"
#include "document/JobMerge.h"
#include "document/MatchEvents.h"
#include "document/details/DetailTokens.h"
#include "images/ImageBulkEvents.h"
#include "images/ImportState.h"
#include "engine/imaging/ImageFile.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImageOperations.h"

#include <QApplication>
#include <QFileInfo>
#include <QWidget>

namespace {

constexpr int kTagImageDescription = 0x010E;
constexpr int kTagUserComment = 0x9286;

// Only these four characters count as blank; another space character, such as a no-break space,
// stays part of a key.
bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

qsizetype SkipBlanks(const QString &text, qsizetype pos)
{
    while (pos < text.size() && IsBlank(text.at(pos)))
        ++pos;
    return pos;
}

/// The text from pos up to the first of the stop characters; pos moves past that text and
/// the run of stop characters after it.
QString TakeUpTo(const QString &text, qsizetype &pos, QStringView stops)
{
    const qsizetype start = pos;
    while (pos < text.size() && !stops.contains(text.at(pos)))
        ++pos;
    const QString piece = text.mid(start, pos - start);
    while (pos < text.size() && stops.contains(text.at(pos)))
        ++pos;
    return piece;
}

/// Restores the cursor however the work ends.
class MatchWaitCursor
{
public:
    MatchWaitCursor()
    {
        // Override cursors belong to QApplication, so under a plain QCoreApplication nothing is
        // pushed, and m_active keeps the destructor from popping what was not pushed.
        if (qobject_cast<QApplication *>(QCoreApplication::instance()))
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            m_active = false;
    }
    ~MatchWaitCursor()
    {
        if (m_active)
            QApplication::restoreOverrideCursor();
    }
    MatchWaitCursor(const MatchWaitCursor &) = delete;
    MatchWaitCursor &operator=(const MatchWaitCursor &) = delete;

    /// Idle processing may have changed the cursor.
    void Show()
    {
        // Replaces the cursor on top of the stack instead of pushing another, so the destructor's
        // single restore stays enough.
        if (m_active)
            QApplication::changeOverrideCursor(Qt::WaitCursor);
    }

private:
    bool m_active = true;
};

/// Lets waiting events and the idle processing run between two entries.
void LetMessagesThrough(MatchWaitCursor &cursor)
{
    PumpMessagesAndIdle();
    cursor.Show();
}

/// The id of the subject field named (ignoring case), or empty.
QString FieldIdByName(const CDetailsFields &fields, const QString &name)
{
    if (name.isEmpty() || !fields.HasName(name))
        return QString();
    return fields.GetByName(name).id;
}

} // namespace

// The first piece becomes the key, the later ones are added to tokens: "A12, x;y" gives key "A12"
// and tokens "x" and "y". Blanks before a piece are dropped, but those before a separator stay, so
// "A12 ,x" has the key "A12 ". A text of spaces alone leaves key and tokens as they were.
void ParseUserCommentKeys(const QString &text, QString &key, QStringList &tokens)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    const QString trimmed = text.mid(begin, end - begin);

    bool first = true;
    qsizetype pos = 0;
    while (pos < trimmed.size()) {
        pos = SkipBlanks(trimmed, pos);
        if (pos >= trimmed.size())
            break;
        const QString token = TakeUpTo(trimmed, pos, u",;&");
        if (first)
            key = token;
        else
            tokens.append(token);
        first = false;
    }
}

// Reads "name=value;" pairs and uses those named Auxiliary. "Auxiliary=17(a),/%R,/%Dx" gives key
// "17" and tokens "/%R" and "/%Dx". A further Auxiliary pair replaces the key but adds to the
// tokens.
void ParseImageDescriptionKeys(const QString &text, QString &key, QStringList &tokens)
{
    qsizetype pos = 0;
    while (pos < text.size()) {
        pos = SkipBlanks(text, pos);
        if (pos >= text.size())
            break;
        const QString name = TakeUpTo(text, pos, u"=");
        const QString value = TakeUpTo(text, pos, u";");
        if (name.compare(QLatin1String("Auxiliary"), Qt::CaseInsensitive) != 0)
            continue;

        // The first piece runs to the first comma; what follows is split at runs of commas.
        const qsizetype comma = value.indexOf(QLatin1Char(','));
        QString first = comma < 0 ? value : value.left(comma);
        if (first.endsWith(QLatin1Char(')'))) {
            // The search starts just before the closing bracket, so only the last bracketed part
            // goes: "A(1)(2)" becomes "A(1)".
            const qsizetype open = first.lastIndexOf(QLatin1Char('('), first.size() - 2);
            if (open >= 0)
                first.truncate(open); // blanks before "(" stay part of the key
        }
        key = first;
        if (comma < 0)
            continue;
        qsizetype p = comma;
        while (p < value.size()) {
            while (p < value.size() && value.at(p) == QLatin1Char(','))
                ++p;
            const qsizetype start = p;
            while (p < value.size() && value.at(p) != QLatin1Char(','))
                ++p;
            // A comma at the end of the value adds an empty token, which ApplyToken later ignores
            // as too short.
            tokens.append(value.mid(start, p - start));
        }
    }
}

void ReadImportExifKeys(const std::shared_ptr<jvqImage::IImageFile> &file, QString &key, QStringList &tokens)
{
    const auto exif = QueryInterface<jvqImage::IExif>(file);
    if (!exif)
        return;
    Variant value;
    if (exif->GetTag(kTagUserComment, &value) == S_OK && value.Type() == VT_BSTR)
        ParseUserCommentKeys(value.Text(), key, tokens);
    value.Clear();
    // Read second on purpose of order: a key found here replaces the one from the user comment,
    // while the tokens of both tags are kept together.
    if (exif->GetTag(kTagImageDescription, &value) == S_OK && value.Type() == VT_BSTR)
        ParseImageDescriptionKeys(value.Text(), key, tokens);
}

CImportMatching::CImportMatching(CTheDocument &document, DetailsFromImagesSource detailsFromImages)
    : m_document(document), m_detailsFromImages(std::move(detailsFromImages))
{
}

void CImportMatching::Clear()
{
    // The remembered subjects must go with the keys, or a later key with the same text would be
    // matched to an old id without a search.
    m_keys.clear();
    m_subjectOfKey.clear();
}

void CImportMatching::AddImportedKey(const QString &imageId, const QString &key, const QStringList &tokens)
{
    // Entries with an empty key are kept too, since the pass that creates subjects works on them.
    m_keys.push_back(IMPORTED_KEY{imageId, key, tokens});
}

void CImportMatching::RunPostImport(QWidget *window)
{
    // The three brackets open as images, items, match and close in the reverse order below, so
    // they nest.
    ImageMultipleBeginEvent imagesBegin;
    ItemMultipleBeginEvent itemsBegin;
    MatchMultipleBeginEvent matchBegin;
    m_document.FireEvent(imagesBegin);
    m_document.FireEvent(itemsBegin);
    m_document.FireEvent(matchBegin);

    // The window is disabled because events are let through during the work. One that was disabled
    // beforehand is left so at the end, and a null window is allowed.
    const bool wasDisabled = window && !window->isEnabled();
    if (window)
        window->setEnabled(false);

    // A document operation that fails ends the matching, but the brackets must still close
    // and the dialog come back, or every view would wait for an end that never comes.
    ReportExceptions([this] {
        // Matching must come first, as it takes its entries off the list; an exception from it
        // also skips the creation of subjects.
        MatchImportedImages();
        if (ImportCreateSubject)
            CreateSubjectsForImages();
    });

    if (window && !wasDisabled)
        window->setEnabled(true);

    MatchMultipleEndEvent matchEnd;
    ItemMultipleEndEvent itemsEnd;
    ImageMultipleEndEvent imagesEnd;
    m_document.FireEvent(matchEnd);
    m_document.FireEvent(itemsEnd);
    m_document.FireEvent(imagesEnd);
}

// Finds or makes the subject for each key, matches the image to it and then applies the image's
// tokens. Without a unique id field it does nothing, and all entries stay for
// CreateSubjectsForImages. The index moves on only past entries that are kept; after an erase the
// next entry already stands at i.
void CImportMatching::MatchImportedImages()
{
    MatchWaitCursor cursor;
    const QString field = FindUniqueIdField(m_document.GetItemFields());
    if (field.isEmpty())
        return;

    std::size_t i = 0;
    while (i < m_keys.size()) {
        LetMessagesThrough(cursor);
        if (i >= m_keys.size())
            break;
        QString key = m_keys[i].key;
        // The key may itself be written as a directive: "/%s17" is looked up as "17".
        if (key.left(3).compare(QLatin1String("/%S"), Qt::CaseInsensitive) == 0)
            key.remove(0, 3);
        if (key.isEmpty() || !m_document.ImageReferenceExists(m_keys[i].imageId)) {
            ++i;
            continue;
        }

        // The entry leaves the list before the document is touched, so an entry whose
        // subject cannot be made is not tried again at the next import's end.
        const IMPORTED_KEY entry = m_keys[i];
        m_keys.erase(m_keys.begin() + std::ptrdiff_t(i));

        QString subject;
        // Only subjects made here are remembered, so several images with one new key share a
        // single subject.
        if (const auto cached = m_subjectOfKey.find(key); cached != m_subjectOfKey.end()) {
            subject = cached->second;
        } else {
            const ID_LIST found = m_document.FindItemsByUniqueId(key);
            // When several subjects carry the key, the choice is ambiguous: subject stays empty
            // and the image is left unmatched. Its entry is already off the list, so the second
            // pass makes no subject for it either.
            if (found.size() == 1) {
                subject = found.At(0);
            } else if (found.empty()) {
                CDetailsValues values;
                values.SetValue(field, Variant(key));
                subject = m_document.AddItem(QString(), QString(), values);
                m_subjectOfKey.emplace(key, subject);
            }
        }
        if (subject.isEmpty())
            continue;
        m_document.MatchImageNumberWithSubject(JobImageAdjustments::Of(m_document).GetImageNumber(entry.imageId),
                                               subject);
        for (const QString &token : entry.tokens)
            ApplyToken(subject, token);
    }
}

// A token is "/%", one letter in either case, and the rest as its text: D sets a field, R the
// retouch mark, O the orders. Other letters and malformed tokens are ignored.
void CImportMatching::ApplyToken(const QString &subjectId, const QString &token)
{
    if (token.size() < 3 || token.at(0) != QLatin1Char('/') || token.at(1) != QLatin1Char('%'))
        return;
    const QChar directive = token.at(2).toUpper();
    QString text = token.mid(3);
    // A directive the document refuses (an order text that does not parse) changes nothing;
    // the image's other directives still apply.
    try {
        if (directive == QLatin1Char('D')) {
            m_document.SetItemFieldFromText(subjectId, text);
        } else if (directive == QLatin1Char('R')) {
            // "/%R1" switches retouching on; "/%R" with no text and "/%R-" switch it off.
            m_document.SetItemRetouch(subjectId, !text.isEmpty() && !text.startsWith(QLatin1Char('-')));
        } else if (directive == QLatin1Char('O')) {
            auto *orders = dynamic_cast<IJobOrderEdits *>(m_document.GetOrdersService());
            if (!orders)
                return;
            // A bare "/%O" removes the subject's order instead of adding to it.
            if (text.isEmpty()) {
                orders->RemoveOrder(subjectId);
                return;
            }
            int count = 1;
            if (text.endsWith(QLatin1Char(')'))) {
                // A bracketed number at the end is a repeat count: "abc(3)" appends "abc" three
                // times. A count above 10 or below 0 becomes 10, and 0 appends nothing. With no
                // opening bracket the text stays whole and is appended once.
                const qsizetype open = text.lastIndexOf(QLatin1Char('('), text.size() - 2);
                if (open >= 0) {
                    count = LeadingNumber(text.mid(open + 1, text.size() - open - 2));
                    if (count > 10 || count < 0)
                        count = 10;
                    text.truncate(open);
                }
            }
            // A text the orders refuse is not appended again.
            for (int n = 0; n < count; ++n)
                if (!orders->AppendOrderText(subjectId, text))
                    return;
        }
    } catch (const CMyException &) {
    } catch (const ComError &) {
    }
}

// Makes one new subject for each listed image that still exists. A field whose option is off or
// whose name is unknown is simply not filled; the subject is added all the same. Entries are not
// removed here, so they remain until Clear.
void CImportMatching::CreateSubjectsForImages()
{
    MatchWaitCursor cursor;
    DetailsFromImagesSettings settings;
    if (m_detailsFromImages)
        settings = m_detailsFromImages();
    const CDetailsFields &fields = m_document.GetItemFields();
    const QString numberField = settings.UseImageNo ? FieldIdByName(fields, settings.ImageNoField) : QString();
    const QString tagField = settings.UseImageTag ? FieldIdByName(fields, settings.ImageTagField) : QString();
    const QString fileField =
        settings.UseImageFilename ? FieldIdByName(fields, settings.ImageFilenameField) : QString();

    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        LetMessagesThrough(cursor);
        if (i >= m_keys.size())
            break;
        const QString imageId = m_keys[i].imageId;
        if (!m_document.ImageReferenceExists(imageId))
            continue;
        const std::int32_t number = JobImageAdjustments::Of(m_document).GetImageNumber(imageId);
        CDetailsValues values;
        if (!numberField.isEmpty()) {
            // The number is padded with zeros to the width of the image count: with 250 images,
            // number 7 becomes "007".
            const int digits = int(QString::number(JobImageOperations::Of(m_document).GetImageCount()).size());
            values.SetValue(numberField, Variant(QStringLiteral("%1").arg(number, digits, 10, QLatin1Char('0'))));
        }
        if (!tagField.isEmpty())
            values.SetValue(tagField, Variant(JobImageAdjustments::Of(m_document).GetImageDisplayName(imageId, false)));
        if (!fileField.isEmpty()) {
            const QString name = JobImageAdjustments::Of(m_document).GetImageDisplayName(imageId, true);
            // Keeps what follows the last slash; without a slash lastIndexOf gives -1, so the name
            // is taken from position 0, whole.
            values.SetValue(fileField, Variant(name.mid(name.lastIndexOf(QLatin1Char('/')) + 1)));
        }
        const QString subject = m_document.AddItem(QString(), QString(), values);
        m_document.MatchImageNumberWithSubject(number, subject);
    }
}
