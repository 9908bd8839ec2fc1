/*
 * Fills a PSPA CD folder with a README.TXT, an INDEX.TXT and numbered group folders for the
 * portraits. Begin writes the readme in one go and leaves the index open; ExportItem picks the
 * subject's group folder, saves the picture there and adds the index lines; End closes the files.
 * A change of group is noticed only against the subject before, so a group's subjects have to
 * arrive together, or the group gets a second number and folder. YEARBOOK and SIMPLEPHOTO share
 * this path but differ in their sort and in SelectGroupFolder, which decides what a group is.
 */
#include "export/wizard/YearbookWriters.h"

#include "common/CleanFileName.h"
#include "common/Locale.h"
#include "common/PathUtils.h"
#include "common/TextLines.h"
#include "document/Document.h"
#include "engine/imaging/Bitmap.h"
#include "engine/imaging/ImageCodecs.h"
#include "document/details/DetailsValues.h"
#include "exchange/pspa/PspaFormat.h"
#include "export/ImageExportRender.h"
#include "export/wizard/ExportImageFiles.h"
#include "export/wizard/ExportSettings.h"
#include "platform/com/OleDate.h"

#include <map>

namespace {

// A group number in the type's form: "%.2d" or "%.4d-" (digits, then any suffix).
QString FormatPspaGroupNumber(const QString &numbering, int number)
{
    // For "%.4d-" and 12, the digits after the point give 4 and the text after the "d" is "-", so
    // the result is "0012-". Without a point the width is 0 and nothing is padded; a number longer
    // than the width is kept whole, so 123 under "%.2d" gives "123".
    int digits = 0;
    qsizetype at = numbering.indexOf(u'.');
    if (at >= 0) {
        ++at;
        while (at < numbering.size() && numbering[at].isDigit())
            digits = digits * 10 + numbering[at++].digitValue();
    }
    const qsizetype d = numbering.indexOf(u'd');
    const QString suffix = d >= 0 ? numbering.mid(d + 1) : QString();
    return QStringLiteral("%1").arg(number, digits, 10, QLatin1Char('0')) + suffix;
}

// The readable ASCII of a group's name for a DOS 8.3 folder: letters lose their marks ("ó"
// gives "o"), the Latin letters that have no marks to lose take their usual spelling ("ß"
// gives "ss"), and every other character ASCII lacks is left out. Empty when no letter or
// digit is left (a name in Cyrillic or Chinese): the group's number alone names it then.
QString DosFolderText(const QString &text)
{
    static const std::map<char16_t, const char *> kSpelt = {
        {u'\u00df', "ss"}, {u'\u00c6', "AE"}, {u'\u00e6', "ae"}, {u'\u00d8', "O"}, {u'\u00f8', "o"}, {u'\u0141', "L"},
        {u'\u0142', "l"},  {u'\u0110', "D"},  {u'\u0111', "d"},  {u'\u00d0', "D"}, {u'\u00f0', "d"}, {u'\u0152', "OE"},
        {u'\u0153', "oe"}, {u'\u00de', "TH"}, {u'\u00fe', "th"}, {u'\u0131', "i"}, {u'\u0126', "H"}, {u'\u0127', "h"},
    };
    QString ascii;
    bool readable = false;
    // The KD form splits a marked letter into its base letter and separate marks, and the marks
    // fall out as characters that are neither ASCII nor in the table. "Größe 3" becomes "Grosse
    // 3": the "ö" loses its dots and the "ß" is spelt from the table.
    for (const QChar c : text.normalized(QString::NormalizationForm_KD)) {
        if (c.unicode() < 0x80) {
            ascii += c;
            readable = readable || c.isLetterOrNumber();
        } else if (const auto spelt = kSpelt.find(c.unicode()); spelt != kSpelt.end()) {
            ascii += QLatin1String(spelt->second);
            readable = true;
        }
    }
    return readable ? ascii : QString();
}

QString PspaJobNumber(const CTheDocument &doc)
{
    const QString path = doc.GetPathName();
    if (path.isEmpty())
        return QStringLiteral("<untitled>");
    return GetPathName(path);
}

} // namespace

std::unique_ptr<CExportTo> YEARBOOK::CreateExportTo(CExport &run) const
{
    return std::make_unique<YEARBOOK::EXPORT_TO>(run, *this);
}

std::unique_ptr<CExportTo> SIMPLEPHOTO::CreateExportTo(CExport &run) const
{
    return std::make_unique<SIMPLEPHOTO::EXPORT_TO>(run, *this);
}

bool YEARBOOK::EXPORT_TO::Begin()
{
    const YEARBOOK &type = Type();
    m_cdFolder = ExportFolderPath() + AddTrailingSlash(type.m_folder);
    if (!MakeFolder(m_cdFolder))
        return false;

    const EXPORT_SETTINGS &s = CExport::Settings();
    PSPA_README_VALUES values;
    values.schoolName = m_export->m_schoolName;
    // The names are parted by "^", and an empty one ends the list: "Room^^Bus" gives only "Room".
    QString names = type.m_extraNames;
    while (!names.isEmpty()) {
        const QString name = ExtractDelimitedField(names, u'^');
        if (name.isEmpty())
            break;
        values.extraFieldNames << name;
    }
    values.labName = s.LabName;
    values.labLocation = s.LabLocation;
    values.labContactName = s.LabContactName;
    values.labContactEmail = s.LabContactEmail;
    values.labContactPhone = s.LabContactPhone;
    values.photoJobNumber = PspaJobNumber(m_export->GetDocument());
    values.dateCreated = FormatLocalDate(COleDateTime::GetCurrentTime());
    values.comments = s.LabComment;
    CTxtFile readme;
    if (!CreateTextFile(readme, m_cdFolder + QStringLiteral("README.TXT")))
        return false;
    readme.WriteText(PspaCrLfText(PspaReadmeLines(values)));
    CloseTextFile(readme);

    if (!CreateTextFile(m_file, m_cdFolder + QStringLiteral("INDEX.TXT")))
        return false;
    m_volume = type.m_folder;
    m_counter = 0;
    m_groupCounter = 0;
    // A subject without a group has an empty home or value, which is also what m_currentHome and
    // m_currentValue start with. With this flag down, the first subject enters its group folder
    // even then.
    m_groupSelected = false;
    m_groupFailed = false;
    return true;
}

void YEARBOOK::EXPORT_TO::End(bool)
{
    CloseTextFile(m_groupFile);
    CloseTextFile(m_file);
}

void YEARBOOK::EXPORT_TO::GetSort(CItemsSort &sort) const
{
    sort = CItemsSort();
    sort.keyCount = 1;
    const CDetailsFields &fields = m_export->GetDocument().GetItemFields();
    // The grouping is stored as a field id while the sort key takes the field's name, hence the
    // lookup. An id the job does not have falls to the folder key.
    if (m_export->m_groupByField && fields.HasId(m_export->m_groupField)) {
        sort.keys[0].type = CItemsSort::KeyItemField;
        sort.keys[0].field = fields.GetById(m_export->m_groupField).name;
    } else {
        sort.keys[0].type = CItemsSort::KeyFolderField;
    }
    // The first key compares names ignoring case; two groups whose names differ only in
    // case would interleave and each be written into several numbered folders.
    sort.keyCount = 2;
    sort.keys[1].type = CItemsSort::KeyOwn;
}

// SelectGroupFolder and CompareGroups both take the value through here, so the sort and the change
// of folder agree on what counts as the same group. Without a group field the text is empty, which
// means the "None" folder.
QString YEARBOOK::EXPORT_TO::GroupFieldText(const QString &item) const
{
    return m_export->m_groupField.isEmpty()
        ? QString()
        : VariantToText(m_export->GetDocument().GetItemValue(item, m_export->m_groupField));
}

// Gives 0 just where YEARBOOK's SelectGroupFolder would stay in the same folder. Case counts, so
// "7a" and "7A" are two groups here although the first sort key takes them as equal.
std::int32_t YEARBOOK::EXPORT_TO::CompareGroups(const QString &a, const QString &b) const
{
    if (m_export->m_groupByField) {
        const int c = GroupFieldText(a).compare(GroupFieldText(b), Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    const CTheDocument &doc = m_export->GetDocument();
    const QString homeA = doc.GetItemHomeFolder(a);
    const QString homeB = doc.GetItemHomeFolder(b);
    if (homeA == homeB)
        return 0;
    return ObjectIDLess()(homeA, homeB) ? -1 : 1;
}

void SIMPLEPHOTO::EXPORT_TO::GetSort(CItemsSort &sort) const
{
    sort = CItemsSort();
    sort.keyCount = 2;
    sort.keys[0].type = CItemsSort::KeyItemField;
    sort.keys[1].type = CItemsSort::KeyFolderField;
}

bool YEARBOOK::EXPORT_TO::DosNames() const
{
    return CExport::Settings().DOSFilenames && Type().AllowsDosNames();
}

QString YEARBOOK::EXPORT_TO::NextGroupName(const QString &text)
{
    // The "None" group does not use up a number: under "%.2d" it is "00None", and the first group
    // with a text is still "01".
    if (text.isEmpty())
        return FormatPspaGroupNumber(Type().m_numbering, 0) + QStringLiteral("None");
    const QString clean = CleanFileName(text);
    return FormatPspaGroupNumber(Type().m_numbering, ++m_groupCounter) + (DosNames() ? DosFolderText(clean) : clean);
}

bool YEARBOOK::EXPORT_TO::SelectGroupFolder(const QString &item)
{
    CTheDocument &doc = m_export->GetDocument();
    if (m_export->m_groupByField)
        return SelectByValue(GroupFieldText(item));
    const QString home = doc.GetItemHomeFolder(item);
    if (m_groupSelected && home == m_currentHome)
        return GroupReady();
    // m_groupFile is reused for the next group, so the last group's index is closed before
    // EnterGroupFolder opens a new one.
    CloseTextFile(m_groupFile);
    // A home folder that does not exist or has no name still gets a number of its own. Passing an
    // empty name to NextGroupName would put it in the "None" folder with the subjects that have no
    // home.
    QString name;
    if (home.isEmpty())
        name = FormatPspaGroupNumber(Type().m_numbering, 0) + QStringLiteral("None");
    else if (doc.FolderExists(home) && !doc.GetFolderName(home).isEmpty())
        name = NextGroupName(doc.GetFolderName(home));
    else
        name = FormatPspaGroupNumber(Type().m_numbering, ++m_groupCounter);
    m_currentHome = home;
    return EnterGroupFolder(name, !home.isEmpty());
}

// The id alone makes the group here, whatever grouping the wizard holds. With no ID field chosen
// the value is empty for each subject, so they share one "None" folder.
bool SIMPLEPHOTO::EXPORT_TO::SelectGroupFolder(const QString &item)
{
    const QString id = m_export->m_idField.isEmpty()
        ? QString()
        : VariantToText(m_export->GetDocument().GetItemValue(item, m_export->m_idField));
    return SelectByValue(id);
}

// Compares with the last subject's value only, case included. A value that comes back after
// another one is taken as a new group with a new number.
bool YEARBOOK::EXPORT_TO::SelectByValue(const QString &value)
{
    if (m_groupSelected && value == m_currentValue)
        return GroupReady();
    if (Type().m_groupIndexFiles)
        CloseTextFile(m_groupFile);
    m_currentValue = value;
    return EnterGroupFolder(NextGroupName(value), !value.isEmpty());
}

// counted is false for the "None" group, whose name is then left as it is, even "0000-None" with
// its nine characters. For a counted group with DOS names, "01Class 3B" is cut to "01Class " and
// becomes "01Class_"; the leading number keeps it apart from "02Class_".
bool YEARBOOK::EXPORT_TO::EnterGroupFolder(const QString &name, bool counted)
{
    QString folder = name;
    // DOS names apply where the type offers them: the number and the name's ASCII
    // (NextGroupName), cut to eight characters, spaces made "_".
    if (counted && DosNames())
        folder = folder.left(8).replace(u' ', u'_');
    m_groupPath = m_cdFolder + AddTrailingSlash(folder);
    m_groupName = folder;
    // The group is current from here even when its folder or index file cannot be made: its
    // other subjects are then skipped without a second message, rather than filed under the
    // next group's number, and later groups keep the numbers they would have had.
    m_groupSelected = true;
    // The index file is tried only once the folder is there. The reason for a failure is copied
    // because GroupReady has to give it again for later subjects of this group.
    m_groupFailed = !MakeFolder(m_groupPath)
        || (Type().m_groupIndexFiles && !CreateTextFile(m_groupFile, m_groupPath + folder + QStringLiteral(".TXT")));
    m_groupFailure = m_groupFailed ? m_failure : QString();
    return !m_groupFailed;
}

bool YEARBOOK::EXPORT_TO::GroupReady()
{
    if (m_groupFailed)
        m_failure = m_groupFailure; // each of the group's subjects is skipped for its reason
    return !m_groupFailed;
}

QSize YEARBOOK::EXPORT_TO::PictureSize() const
{
    const YEARBOOK &type = Type();
    const bool larger = CExport::Settings().Larger && type.AllowsLarger();
    return UnsharpenedSize(larger ? type.m_largeWidth : type.m_width, larger ? type.m_largeHeight : type.m_height);
}

ExportPictureFileMaker YEARBOOK::EXPORT_TO::PictureFileMaker() const
{
    // The choices ExportItem makes, fixed for the run.
    const YEARBOOK &type = Type();
    const EXPORT_SETTINGS &s = CExport::Settings();
    const bool grey = type.IsBlackAndWhite() || (s.Greyscale && type.AllowsBlackAndWhite());
    const bool larger = s.Larger && type.AllowsLarger();
    const int width = larger ? type.m_largeWidth : type.m_width;
    const int height = larger ? type.m_largeHeight : type.m_height;
    const int dpi = larger ? type.m_largeDpi : type.m_dpi;
    const int format = type.m_format;
    const int bits = grey ? 8 : (format == jvqImage::FormatCmykTiff ? 32 : 24);
    const ExportRenderOptions options = ExportImageOptions(false, width, height, true, m_imageSettings, m_sharpen);
    // Only JPEG and PNG get a maker; for other formats the returned function is empty.
    if (format != jvqImage::FormatJpeg && format != jvqImage::FormatPng)
        return {};
    return [options, grey, format, bits, dpi](const ExportBitmapPtr &bitmap, const CROPSCALE &crop) {
        const ExportBitmapPtr image = RenderForExport(bitmap, nullptr, nullptr, crop, options);
        if (!image)
            return QByteArray();
        if (grey)
            ConvertExportImageToGrey(image);
        return EncodeExportImage(image, format, bits, dpi);
    };
}

bool YEARBOOK::EXPORT_TO::ExportItem(const QString &item, const ExportBitmapPtr &bitmap,
                                     const ExportBitmapPtr &mask, const ExportBitmapPtr &background,
                                     const CROPSCALE &crop, bool)
{
    // Comes first because it sets m_groupPath and m_groupName, used below. A subject refused here
    // has not touched m_counter, so its group leaves no gap in the picture numbers.
    if (!SelectGroupFolder(item))
        return false;
    const YEARBOOK &type = Type();
    const EXPORT_SETTINGS &s = CExport::Settings();
    QString imageName;
    if (bitmap) {
        const bool grey = type.IsBlackAndWhite() || (s.Greyscale && type.AllowsBlackAndWhite());
        const bool larger = s.Larger && type.AllowsLarger();
        const int width = larger ? type.m_largeWidth : type.m_width;
        const int height = larger ? type.m_largeHeight : type.m_height;
        const int dpi = larger ? type.m_largeDpi : type.m_dpi;
        // The counter does not restart with a group: after 12 pictures in the first folder the
        // second begins at 0013. A number is used up even when the save then fails.
        const QString fileName = QString::asprintf("%.4d", ++m_counter) + u'.'
                                 + jvqImage::FormatFileExtension(type.m_format, jvqImage::ExtensionUse::Export);
        if (const QByteArray made = TakePictureFile(bitmap, mask, background, crop); !made.isEmpty()) {
            if (!SaveImageBytes(m_groupPath + fileName, made))
                return false;
        } else {
            const ExportBitmapPtr image = RenderExportImage(bitmap, mask, background, crop, false, width, height,
                                                            true, m_imageSettings, m_sharpen);
            if (!image) {
                m_failure = QStringLiteral("its picture could not be made");
                return false;
            }
            if (grey)
                ConvertExportImageToGrey(image);
            const int bits = grey ? 8 : (type.m_format == jvqImage::FormatCmykTiff ? 32 : 24);
            if (!SaveImage(m_groupPath + fileName, image, type.m_format, bits, dpi))
                return false;
        }
        imageName = fileName;
    }
    // A subject without a bitmap still gets its lines, with an empty image name.
    if (!WriteItemLines(m_file, item, type.m_columns, imageName, m_groupName, m_volume, false))
        return false;
    if (type.m_groupIndexFiles && m_groupFile.IsOpen()
        && !WriteItemLines(m_groupFile, item, type.m_columns, imageName, m_groupName, m_volume, false))
        return false;
    return true;
}
