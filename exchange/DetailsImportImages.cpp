/*
 * Applies the image columns of imported lines to the job. For each record Apply first settles an
 * image number, by line, file name, sequence or number, loading the file where the settings ask
 * for it; then it matches that number with the row's folder, subject or name and sets the image's
 * attributes. Counters, picture caches and the "ignore all" answer last from record to record, so
 * one object has to serve the whole run in line order. Main images are only collected on the way,
 * and ApplyMainImages must follow the last record.
 */
#include "exchange/DetailsImportImages.h"

#include "common/ColorCorrect.h"
#include "common/Compress.h"
#include "common/FileNameCase.h"
#include "common/MyException.h"
#include "common/ObjectID.h"
#include "common/PathUtils.h"
#include "common/TextLines.h"
#include "design/JobGraphics.h"
#include "document/Document.h"
#include "document/details/Details.h"
#include "engine/imaging/Bitmap.h"
#include "exchange/DetailsImportSettings.h"
#include "images/ImageOrientation.h"
#include "images/ImagePaths.h"
#include "images/ImageStore.h"
#include "images/ImagesList.h"
#include "images/JobBackgrounds.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImageLinks.h"
#include "images/JobImageOperations.h"
#include "images/JobImages.h"
#include "images/JobStoredBitmaps.h"
#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// "%1!s!" is the place of the file name. LoadImageFile fills it by plain text replacement, so a
// reworded message must keep it letter for letter.
const QString kCannotFindImportImage = QStringLiteral("Cannot find bitmap image file %1!s!");
const QString kCannotOpenImportImage = QStringLiteral("Cannot open bitmap image file %1!s!");

// Load flags of the imaging engine: an image as 24-bit pixels, a mask or background as held.
constexpr int kImportImageLoadFlags = 24;
constexpr int kImportPictureLoadFlags = 0;

// Brings paths to one spelling, so that files can be found from texts with backslashes and
// LoadedImageNumber can compare paths as plain strings.
QString SlashedImportPath(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

// The path when a file is there, else the same name in another letter case, else empty.
QString ExistingImportFile(const QString &path)
{
    if (path.isEmpty())
        return QString();
    const QString slashed = SlashedImportPath(path);
    if (QFileInfo(slashed).isFile())
        return slashed;
    const QString other = FindFileIgnoringCase(slashed);
    // The lookup may come back with something other than a file, such as a folder, so its answer
    // is tested again.
    return !other.isEmpty() && QFileInfo(other).isFile() ? other : QString();
}

// The signed decimal numbers of a text: characters other than "+-0123456789" are skipped,
// and each run of those characters is one number, read as far as it reads ("5-3" is 5).
std::vector<std::int32_t> ImportNumbers(const QString &text)
{
    const auto isNumberChar = [](QChar c) { return c == u'+' || c == u'-' || (c >= u'0' && c <= u'9'); };
    std::vector<std::int32_t> numbers;
    qsizetype i = 0;
    while (i < text.size()) {
        if (!isNumberChar(text.at(i))) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && isNumberChar(text.at(end)))
            ++end;
        // "X+12/Y-5/S100" gives 12, -5 and 100: letters and slashes merely end a run, which lets
        // one reader serve several export formats.
        numbers.push_back(LeadingNumber(text.mid(i, end - i)));
        i = end;
    }
    return numbers;
}

double ImportHundredths(double value)
{
    return std::round(value * 100.0) / 100.0; // half away from zero
}

// An empty zlib stream: header, a deflate body, and the Adler-32 of no data (1).
bool InflatesToNothing(const std::vector<std::uint8_t> &bytes)
{
    // The shortest such stream has 8 bytes: 2 of header, 2 of body and 4 of checksum, as in 78 9c
    // 03 00 00 00 00 01. The header's low four bits are 8 for deflate, and its 16 bits are a
    // multiple of 31: 0x789c is 30876, or 31 times 996.
    const std::size_t n = bytes.size();
    return n >= 8 && (bytes[0] & 0x0f) == 8 && ((bytes[0] << 8) | bytes[1]) % 31 == 0 && bytes[n - 4] == 0
        && bytes[n - 3] == 0 && bytes[n - 2] == 0 && bytes[n - 1] == 1;
}

// The text before the first "%" (by the delimited-field rule) and everything after it.
bool SplitImportKeyText(const QString &text, const char *tag, QString &rest)
{
    // ExtractDelimitedField takes the head off rest and leaves the remainder there: "pmt%789c"
    // splits into "pmt" and "789c". A tag with nothing after it is refused. rest is overwritten
    // even when the answer is false.
    rest = text;
    const QString head = ExtractDelimitedField(rest, QLatin1Char('%'));
    return head == QLatin1String(tag) && !rest.isEmpty();
}

// The number of the one image of the job loaded from exactly that file; 0 when none, -1 when
// several.
std::int32_t LoadedImageNumber(CTheDocument &doc, const QString &path)
{
    // A linked image is known by its last component, a stored one by its whole file name.
    QStringList candidates;
    for (const QString &key : {GetPathName(path), path}) {
        // Both lookups may find the same image. Without the test for known ids it would count as
        // two hits and make the answer -1.
        const ID_LIST found = JobImages::Of(doc).GetImagesList().FindByFileName(key);
        for (const QString &id : found.Items())
            if (!candidates.contains(id))
                candidates << id;
    }
    QString hit;
    for (const QString &id : candidates) {
        // A search by last component also finds files of the same name in other folders; only the
        // full path decides.
        if (SlashedImportPath(JobImageAdjustments::Of(doc).GetImageFileName(id)) != path)
            continue;
        if (!hit.isEmpty())
            return -1;
        hit = id;
    }
    return hit.isEmpty() ? 0 : JobImageAdjustments::Of(doc).GetImageNumber(hit);
}

} // namespace

// Digits from the whole title are joined, not just the first group: "A12-3" gives "123" and so
// 123. Zero means that the title has no digits or that they amount to zero; LoadImageFile treats
// both as no number.
std::int32_t NumberFromFileTitle(const QString &path)
{
    QString digits;
    for (const QChar c : GetPathTitle(path))
        if (c >= u'0' && c <= u'9')
            digits += c;
    return digits.isEmpty() ? 0 : LeadingNumber(digits);
}

// Gives 1 for yes, 0 for no and -1 for anything else, an empty text or one with spaces around it
// included, so that a caller can leave a mark unchanged.
int ParseYesNo(const QString &text)
{
    if (text.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1"))
        return 1;
    if (text.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0 || text == QLatin1String("0"))
        return 0;
    return -1;
}

// Tries the places in a fixed order and takes the first hit: the path as written if absolute, the
// import file's folder, the job's folder, the job's "#images" folder and last the job's graphic
// lookup. The result is empty or a path with forward slashes, the spelling LoadedImageNumber
// compares with.
QString FindImportImageFile(CTheDocument &doc, const QString &importFile, const QString &fileText)
{
    if (fileText.isEmpty())
        return QString();
    // Only a text that names a whole path is tried as written; a relative one never counts
    // from the program's current folder.
    const bool absolute = IsAbsolutePath(fileText);
    if (absolute) {
        if (QString hit = ExistingImportFile(fileText); !hit.isEmpty())
            return hit;
    }
    // A drive or network path from another computer is sought by its last component.
    const QString relative = absolute ? GetPathName(SlashedImportPath(fileText)) : SlashedImportPath(fileText);
    const QString importFolder = GetPathFolder(SlashedImportPath(importFile));
    if (!importFile.isEmpty()) {
        if (QString hit = ExistingImportFile(JoinPath(importFolder.isEmpty() ? QStringLiteral(".") : importFolder,
                                                      relative));
            !hit.isEmpty())
            return hit;
    }
    // An untitled job has no folder of its own to search.
    if (!doc.IsUntitled()) {
        const QString job = SlashedImportPath(doc.GetPathName());
        const QString jobFolder = GetPathFolder(job);
        if (QString hit = ExistingImportFile(JoinPath(jobFolder, relative)); !hit.isEmpty())
            return hit;
        const QString own = JoinPath(jobFolder, GetPathTitle(job) + QStringLiteral("#images"));
        if (QString hit = ExistingImportFile(JoinPath(own, relative)); !hit.isEmpty())
            return hit;
    }
    // The graphic lookup of an untitled job counts from the current folder; a relative
    // answer is such a find and does not count.
    const QString graphic = JobGraphics::Of(doc).FindGraphicFile(fileText);
    return graphic.isEmpty() || !IsAbsolutePath(graphic) ? QString() : SlashedImportPath(graphic);
}

// Reads x, y and scale by position, in hundredths; missing ones count as 0, 0 and 100.
// "X+12/Y-5/S100" gives x 0.12, y 0.05 and scale 1.0. Values out of range are clamped, not
// refused: a scale of 400 becomes 3.0 and one of 0 becomes 0.25.
CROPSCALE ImportCropScale(const QString &text)
{
    const std::vector<std::int32_t> n = ImportNumbers(text);
    CROPSCALE crop;
    crop.x = std::clamp(ImportHundredths((n.size() > 0 ? n[0] : 0) / 100.0), -1.0, 1.0);
    // Turns the sign back that FormatCropScaleText turned. The minus works on a double, so even
    // the lowest 32-bit number can be negated without overflow.
    crop.y = std::clamp(ImportHundredths(-(n.size() > 1 ? double(n[1]) : 0.0) / 100.0), -1.0, 1.0);
    crop.scale = std::clamp(ImportHundredths((n.size() > 2 ? n[2] : 100) / 100.0), 0.25, 3.0);
    crop.trimToAspect = 0;
    crop.aspectWidth = 1;
    crop.aspectHeight = 1;
    return crop;
}

// The numbers are taken in the order FormatColorCorrectText writes them. A missing one is 0, those
// after the sixth are ignored, and each is clamped to its own slider's range.
COLORCORRECT ImportColorCorrect(const QString &text)
{
    const std::vector<std::int32_t> n = ImportNumbers(text);
    const auto at = [&n](std::size_t i) { return i < n.size() ? n[i] : 0; };
    COLORCORRECT cc;
    cc.intensity = std::clamp(at(0), COLORCORRECT::kBalanceMin, COLORCORRECT::kBalanceMax);
    cc.contrast = std::clamp(at(1), COLORCORRECT::kContrastMin, COLORCORRECT::kContrastMax);
    cc.redCyan = std::clamp(at(2), COLORCORRECT::kBalanceMin, COLORCORRECT::kBalanceMax);
    cc.greenMagenta = std::clamp(at(3), COLORCORRECT::kBalanceMin, COLORCORRECT::kBalanceMax);
    cc.blueYellow = std::clamp(at(4), COLORCORRECT::kBalanceMin, COLORCORRECT::kBalanceMax);
    cc.saturation = std::clamp(at(5), COLORCORRECT::kSaturationMin, COLORCORRECT::kSaturationMax);
    return cc;
}

// Reverses HexOfCompressed. text is written only on success, so a caller's value survives a false
// answer. Digits may be upper or lower case: "7A" is 7 * 16 + 10 = 122.
bool DecodeImportHexText(const QString &hex, QString &text)
{
    if (hex.isEmpty() || hex.size() % 2 != 0)
        return false;
    QByteArray bytes;
    bytes.reserve(hex.size() / 2);
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        int digits[2];
        for (int k = 0; k < 2; ++k) {
            const QChar c = hex.at(i + k).toLower();
            if (c >= u'0' && c <= u'9')
                digits[k] = c.unicode() - u'0';
            else if (c >= u'a' && c <= u'f')
                digits[k] = c.unicode() - u'a' + 10;
            else
                return false;
        }
        bytes.append(char(digits[0] * 16 + digits[1]));
    }
    std::vector<std::uint8_t> packed(bytes.begin(), bytes.end());
    const std::vector<std::uint8_t> plain = UncompressBuffer(packed.data(), packed.size());
    // An empty result alone doesn't tell a packed empty text from data that cannot be unpacked.
    // The first is a valid value and must pass, so the bytes themselves are examined.
    if (plain.empty() && !InflatesToNothing(packed))
        return false;
    text = text::FromWindows1252(reinterpret_cast<const char *>(plain.data()), qsizetype(plain.size()));
    return true;
}

// Decodes fully before it touches key, so a text that fails leaves key as it was. Parameters that
// decode to an empty text are accepted but leave the key switched off.
bool ApplyImportChromaKeyText(CHROMAKEY &key, const QString &text)
{
    QString hex;
    if (!SplitImportKeyText(text, "pmt", hex))
        return false;
    QString parameters;
    if (!DecodeImportHexText(hex, parameters))
        return false;
    key.mode = ChromaKeyParameters;
    key.parameters = parameters;
    key.enabled = parameters.isEmpty() ? 0 : 1;
    return true;
}

bool ApplyImportProtectText(CHROMAKEY &key, const QString &text)
{
    QString rest;
    if (!SplitImportKeyText(text, "prt", rest))
        return false;
    // For "prt%A%B" this takes A and leaves B in rest; for "prt%A" the second part is empty and
    // gives an empty second list.
    const QString first = ExtractDelimitedField(rest, QLatin1Char('%'));
    const QString second = rest;
    QString firstText;
    QString secondText;
    // Either part may be missing, but one that is present has to decode. Both are checked before
    // key changes, so a bad second part doesn't leave a new first list behind.
    if ((!first.isEmpty() && !DecodeImportHexText(first, firstText))
        || (!second.isEmpty() && !DecodeImportHexText(second, secondText)))
        return false;
    key.areas1 = ParseKeyRegionListText(firstText);
    key.areas2 = ParseKeyRegionListText(secondText);
    return true;
}

DetailsImportImages::DetailsImportImages(CTheDocument &doc, const CDetailsFields &fields, QString importFile,
                                         DetailsImportPrompts prompts)
    : m_doc(doc), m_fields(fields), m_importFile(std::move(importFile)), m_prompts(std::move(prompts))
{
    // AskAboutFile calls shiftHeld without testing it, so an empty one is replaced here. busyText
    // may stay empty and is tested at each use.
    if (!m_prompts.shiftHeld)
        m_prompts.shiftHeld = [] { return bool(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier); };
}

// False means that the user chose Abort and the run should end. A line that yields no usable image
// number is skipped and still returns true.
bool DetailsImportImages::Apply(const IMPORT_RECORD &record, ImportRowClass rowClass, int lineNumber,
                                const QString &rowFolder, const QString &rowItem)
{
    std::int32_t number = 0;
    // Comes before the row class is looked at, so the sequence advances and files are loaded for
    // folder and miscellaneous lines too.
    const Lookup lookup = ImageNumber(record, lineNumber, number);
    if (lookup == Lookup::Abort)
        return false;
    // No image has a number below 1: a negative image text would make a match row for an
    // image that cannot exist.
    if (lookup == Lookup::None || number < 1)
        return true;

    const QString name = DETAILS::GetSurname(m_fields, record.values) + DETAILS::GetFirstName(m_fields, record.values);
    switch (rowClass) {
    case ImportRowClass::Folder:
        // The second argument tells what the number is matched with: 1 a folder id, 2 a subject
        // id, 3 just a name. A folder line without an id falls back to the name.
        if (!rowFolder.isEmpty())
            m_doc.MatchImageNumberWith(number, 1, rowFolder, QString());
        else
            m_doc.MatchImageNumberWith(number, 3, QString(), name);
        return true;
    case ImportRowClass::Miscellaneous:
        m_doc.MatchImageNumberWith(number, 3, QString(), name);
        return true;
    case ImportRowClass::Subject:
        if (!rowItem.isEmpty())
            m_doc.MatchImageNumberWith(number, 2, rowItem, QString());
        // Also called without a subject id: the image's own attributes don't need one, and the
        // steps that do test for it.
        ApplyAttributes(record, number, rowItem);
        return true;
    }
    return true;
}

// Turns the record's image text into a number as the settings say. Lookup::None lets the import go
// on without an image for this line, while Lookup::Abort, which can only come from LoadImageFile's
// question, ends it.
DetailsImportImages::Lookup DetailsImportImages::ImageNumber(const IMPORT_RECORD &record, int lineNumber,
                                                             std::int32_t &number)
{
    const DetailsImportSettings &settings = GetDetailsImportSettings();
    if (settings.matchBy == 0) {
        number = lineNumber;
        return Lookup::Number;
    }
    const QString &text = record.image;
    switch (settings.matchImage) {
    case 1:
    case 3: {
        if (text.isEmpty())
            return Lookup::None;
        const ID_LIST found = JobImages::Of(m_doc).GetImagesList().FindByFileName(text);
        if (found.size() == 1) {
            number = JobImageAdjustments::Of(m_doc).GetImageNumber(found.At(0));
            return Lookup::Number;
        }
        // Several images of that name leave the choice open, so the line gets none and nothing is
        // loaded. Only mode 3 goes on to load a file, and only when no image was found.
        if (found.size() > 1 || settings.matchImage == 1)
            return Lookup::None;
        return LoadImageFile(text, number);
    }
    case 2:
        // Neighbouring lines with the same text share one image, and only the first gets its
        // number: "A", "A", "B" give 1, none, 2, while "A", "B", "A" give 1, 2, 3. The test for 0
        // lets the very first line count even if its text is empty and so equals the initial
        // previous text.
        if (text == m_previousSequence && m_sequence != 0)
            return Lookup::None;
        number = ++m_sequence;
        m_previousSequence = text;
        return Lookup::Number;
    default:
        if (text.isEmpty())
            return Lookup::None;
        // A zero or negative result is still returned as a number here; Apply drops it.
        number = LeadingNumber(text);
        return Lookup::Number;
    }
}

// Finds or loads the file and gives the image's number. Each pass ends in a return unless the user
// answers Retry, which starts the search over, so a file put in place meanwhile is found.
DetailsImportImages::Lookup DetailsImportImages::LoadImageFile(const QString &fileText, std::int32_t &number)
{
    CImageStore::Bitmap bitmap = JobImages::Of(m_doc).Store().NewBitmap();
    if (!bitmap)
        throw CMyException(E_NOINTERFACE, "E_NOINTERFACE", "DetailsImportImages.cpp", __LINE__);
    for (;;) {
        const QString found = FindImportImageFile(m_doc, m_importFile, fileText);
        QString problem;
        if (found.isEmpty()) {
            problem = kCannotFindImportImage;
            problem.replace(QStringLiteral("%1!s!"), fileText);
        } else {
            // A text with a folder part is not found by name, yet it may name a file that an
            // earlier line (or an earlier import) already loaded: that image is the line's.
            // As by name, several such images give the line no number.
            const std::int32_t loaded = LoadedImageNumber(m_doc, found);
            if (loaded < 0)
                return Lookup::None;
            if (loaded > 0) {
                number = loaded;
                return Lookup::Number;
            }
            // In an indexed job the number comes first: a file whose title has no digits is
            // neither loaded nor stored.
            if (m_doc.AreImagesIndexed() && NumberFromFileTitle(found) == 0)
                return Lookup::None;
            // The bitmap object is reused by every try, so whatever a failed load left in it is
            // cleared first.
            bitmap->Reset(0);
            if (bitmap->LoadFile(found, kImportImageLoadFlags) == S_OK) {
                // Upright, as every output prints the linked file.
                ApplyFileOrientation(bitmap, found);
                // Has to follow the turning above, since the stored bitmaps are made from these
                // pixels.
                const IMAGEBITMAP stored =
                    JobStoredBitmaps::Of(m_doc).CreateImageBitmaps(bitmap, true, IMPORT_ADJUST());
                // An indexed job takes the number from the file title and puts the image at it.
                // Otherwise the image is inserted first and its number asked for afterwards by id,
                // as the insertion decides it.
                if (m_doc.AreImagesIndexed()) {
                    number = NumberFromFileTitle(found);
                    JobImageOperations::Of(m_doc).SetImageAtNumber(number, stored.id, found, true, IMPORT_ADJUST());
                } else {
                    JobImageOperations::Of(m_doc).InsertImage(-1, stored.id, found, true, IMPORT_ADJUST());
                    number = JobImageAdjustments::Of(m_doc).GetImageNumber(stored.id);
                }
                return Lookup::Number;
            }
            problem = kCannotOpenImportImage;
            problem.replace(QStringLiteral("%1!s!"), QDir::toNativeSeparators(found));
        }
        // Only the question is dropped: later files are still sought and loaded, and those that
        // fail are passed over silently.
        if (m_ignoreAll)
            return Lookup::None;
        switch (AskAboutFile(problem)) {
        case IDABORT:
            return Lookup::Abort;
        case IDRETRY:
            // Continues the enclosing loop, not the switch.
            continue;
        default:
            return Lookup::None;
        }
    }
}

// Returns IDABORT, IDRETRY or IDIGNORE and nothing else. Ignore with Shift held sets m_ignoreAll,
// which silences the question for the rest of this object's life.
int DetailsImportImages::AskAboutFile(const QString &text)
{
    // No busy text stands over the question; it comes back once the question is answered.
    if (m_prompts.busyText)
        m_prompts.busyText(false);
    int answer = IDIGNORE;
    bool shift = false;
    try {
        answer = ShowMessageBox(text, QString(), MB_ABORTRETRYIGNORE | MB_ICONWARNING, nullptr);
        // Read right after the box closes, while the key pressed together with the button is still
        // down.
        shift = m_prompts.shiftHeld();
    } catch (...) {
        if (m_prompts.busyText)
            m_prompts.busyText(true);
        throw;
    }
    // An answer other than Abort or Retry counts as Ignore, so callers needn't expect further
    // codes.
    if (answer != IDABORT && answer != IDRETRY) {
        answer = IDIGNORE;
        if (shift)
            m_ignoreAll = true;
    }
    // After Abort the text stays away, because the run is ending.
    if (answer != IDABORT && m_prompts.busyText)
        m_prompts.busyText(true);
    return answer;
}

// The cache key is the text as written in the line, so lines naming the same file share one
// picture and it is added to the job once per text. Failures give an empty id without a question
// and aren't cached, so the next line with that text tries again.
QString DetailsImportImages::CachedPicture(std::map<QString, QString> &cache, const QString &fileText, bool mask)
{
    if (auto it = cache.find(fileText); it != cache.end())
        return it->second;
    const QString found = FindImportImageFile(m_doc, m_importFile, fileText);
    if (found.isEmpty())
        return QString();
    CImageStore::Bitmap picture = JobImages::Of(m_doc).Store().NewBitmap();
    if (!picture)
        return QString();
    picture->Reset(0);
    if (picture->LoadFile(found, kImportPictureLoadFlags) != S_OK)
        return QString();
    const QString name = GetPathName(found);
    const QString id = mask ? JobBackgrounds::Of(m_doc).AddMask(picture, name)
                            : JobBackgrounds::Of(m_doc).AddBackground(picture, name);
    cache.emplace(fileText, id);
    return id;
}

// Each attribute needs its setting switched on and a text in the line; an empty column leaves the
// job's value alone. Steps that change the image also need an image at that number, and the main
// image and retouch steps need a subject id.
void DetailsImportImages::ApplyAttributes(const IMPORT_RECORD &record, std::int32_t number, const QString &rowItem)
{
    const DetailsImportSettings &s = GetDetailsImportSettings();
    const QString image = m_doc.GetImageIdByNumber(number);

    if (s.importPose && !record.pose.isEmpty() && !image.isEmpty()) {
        QString rest = record.pose;
        while (!rest.isEmpty()) {
            // Each call takes one pose off rest, which is what ends the loop. "front; side" adds
            // "front" and "side"; empty parts are skipped.
            const QString pose = TrimSpaces(ExtractDelimitedField(rest, QLatin1Char(';')));
            if (!pose.isEmpty())
                JobImageLinks::Of(m_doc).AddImagePose(image, pose);
        }
    }
    if (s.importPrimary && !record.primary.isEmpty() && !image.isEmpty() && !rowItem.isEmpty())
        m_mainImages[rowItem] = image;
    if (s.importCropping && !record.cropping.isEmpty() && !image.isEmpty())
        JobImageAdjustments::Of(m_doc).SetImageCropScale(image, ImportCropScale(record.cropping));
    if (s.importCorrections && !record.corrections.isEmpty() && !image.isEmpty())
        JobImageAdjustments::Of(m_doc).SetImageColorCorrect(image, ImportColorCorrect(record.corrections));
    // A mask or background file joins the job even when no image holds the number.
    if (s.importMask && !record.mask.isEmpty()) {
        const QString mask = CachedPicture(m_masks, record.mask, true);
        if (!mask.isEmpty() && !image.isEmpty()) {
            JobBackgrounds::Of(m_doc).SetImageMaskName(image, mask);
            JobImageAdjustments::Of(m_doc).SetImageMaskOn(image, true);
        }
    }
    if (s.importBackground && !record.background.isEmpty()) {
        const QString background = CachedPicture(m_backgrounds, record.background, false);
        if (!background.isEmpty() && !image.isEmpty()) {
            JobBackgrounds::Of(m_doc).SetImageBackgroundName(image, background);
            JobImageAdjustments::Of(m_doc).SetImageBackgroundOn(image, true);
        }
    }
    if (!image.isEmpty()) {
        // Starts from a default key, not from the one the image has. Both texts fill this one key,
        // which is stored once and only if at least one of them could be read.
        CHROMAKEY key;
        bool applied = false;
        if (s.importChromakey && !record.chromaKey.isEmpty())
            applied = ApplyImportChromaKeyText(key, record.chromaKey);
        if (s.importChromaProtect && !record.chromaProtect.isEmpty())
            applied = ApplyImportProtectText(key, record.chromaProtect) || applied;
        if (applied)
            JobImageAdjustments::Of(m_doc).SetImageChromaKey(image, key);
    }
    if (s.importRetouch && !record.retouch.isEmpty() && !rowItem.isEmpty()) {
        const int mark = ParseYesNo(record.retouch);
        // A text that is neither yes nor no gives -1 and leaves the subject's mark as it is.
        if (mark >= 0)
            m_doc.SetItemRetouch(rowItem, mark == 1);
    }
}

// Runs after the last record, when the match rows the primary mark sits on have been made. The
// collected choices are kept, not emptied.
void DetailsImportImages::ApplyMainImages()
{
    std::vector<std::pair<QString, QString>> entries(m_mainImages.begin(), m_mainImages.end());
    // Puts the subjects into object id order, so that the rows change in that order and not in the
    // order the container holds its keys.
    std::sort(entries.begin(), entries.end(),
              [](const auto &a, const auto &b) { return ObjectIDLess()(a.first, b.first); });
    for (const auto &[item, image] : entries) {
        const ID_LIST rows = m_doc.GetMatchIdsFor(item);
        // Clearing comes before setting: the chosen image's row may be among these, and the other
        // order would wipe its new mark.
        for (const QString &row : rows.Items())
            m_doc.SetMatchPrimary(row, false);
        const QString row = m_doc.GetMatchIdForImage(image);
        if (!row.isEmpty())
            m_doc.SetMatchPrimary(row, true);
    }
}
