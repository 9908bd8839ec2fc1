// The text side of every export writer: the text file (Windows-1252, or UTF-8 with its mark
// when its text needs it) and the column template language, which expands one
// subject into one index line.
#include "export/wizard/ExportTypes.h"

#include "common/CleanFileName.h"
#include "common/MyException.h"
#include "common/PathUtils.h"
#include "document/Document.h"
#include "document/JobServices.h"
#include "document/details/DetailTokens.h"
#include "document/details/DetailsValues.h"
#include "engine/imaging/ImageCodecs.h"
#include "export/wizard/ExportImageFiles.h"
#include "export/wizard/ExportSettings.h"
#include "platform/text/CodePage.h"
#include "platform/text/UnicodeText.h"
#include "platform/ui/MessageBox.h"

#include <QDir>

#include <optional>
#include <utility>

namespace {

// A detail value as an automation value turns into text; an unset value gives nothing.
QString ExportValueText(const Variant &value)
{
    try {
        return value.ChangedType(VT_BSTR).Text();
    } catch (...) {
        return QString();
    }
}

bool IsTemplateCode(QChar c)
{
    return QStringLiteral("'^@/:osibflnhptGF?=").contains(c);
}

// The separators a template writes between its columns: every literal character that is not
// a letter or a digit ("x" in a template is text, "," or ";" a delimiter). A tab is always one.
QString TemplateDelimiters(const QString &columns)
{
    QString delimiters;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const QChar c = columns[i];
        if (c == u'=') {
            const qsizetype tab = columns.indexOf(u'\t', i + 1);
            if (tab < 0)
                break;
            i = tab;
            continue;
        }
        if (!IsTemplateCode(c) && !c.isLetterOrNumber() && !delimiters.contains(c))
            delimiters += c;
    }
    return delimiters;
}

// A value made safe for its column: a line break or tab never splits the line, a delimiter
// never splits an unquoted column, and a quote inside a quoted column is doubled.
QString ColumnValue(const QString &value, bool quoted, const QString &delimiters)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c == u'\r' || c == u'\n' || c == u'\t')
            out += u' ';
        else if (quoted && c == u'"')
            out += QStringLiteral("\"\"");
        else if (!quoted && delimiters.contains(c))
            out += u' ';
        else
            out += c;
    }
    return out;
}

QString ItemFieldValue(const CTheDocument &doc, const QString &item, const QString &field)
{
    if (field.isEmpty())
        return QString();
    return ExportValueText(doc.GetItemValue(item, field));
}

QString ItemNamedFieldValue(const CTheDocument &doc, const QString &item, const QString &name)
{
    const CDetailsFields &fields = doc.GetItemFields();
    if (name.isEmpty() || !fields.HasName(name))
        return QString();
    return ExportValueText(doc.GetItemValue(item, fields.GetByName(name).id));
}

QString HomeFolderName(const CTheDocument &doc, const QString &item)
{
    const QString home = doc.GetItemHomeFolder(item);
    if (home.isEmpty() || !doc.FolderExists(home))
        return QString();
    return doc.GetFolderName(home);
}

bool IsValueEnd(QChar c)
{
    return c == u'\t' || c == u'\r' || c == u'\n';
}

// The value (text between tabs and line ends) around position i, as the closing note names it.
QString ValueAt(const QString &text, qsizetype i)
{
    qsizetype start = i;
    while (start > 0 && !IsValueEnd(text.at(start - 1)))
        --start;
    qsizetype end = i;
    while (end < text.size() && !IsValueEnd(text.at(end)))
        ++end;
    return text.mid(start, end - start).trimmed();
}

// The value that holds the first character Windows-1252 lacks.
QString FirstMisfitValue(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!text::UnicodeToWindows1252(text.at(i)))
            return ValueAt(text, i);
    return QString();
}

// The file's first value.
QString FirstValue(const QString &text)
{
    return text.isEmpty() ? QString() : ValueAt(text, 0);
}

} // namespace

bool CTxtExportTo::CTxtFile::Create(const QString &path, QString *error)
{
    Close();
    m_utf8 = false;
    m_startsLikeMark = false;
    m_written.clear();
    m_misfit.clear();
    m_file.setFileName(path);
    // Unbuffered: every write reports its own failure, so a full disc is never missed.
    if (m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return true;
    if (error)
        *error = m_file.errorString();
    return false;
}

void CTxtExportTo::CTxtFile::Write(const QByteArray &bytes)
{
    if (!m_file.isOpen() || m_file.write(bytes) != bytes.size())
        throw CMyException(E_FAIL, QStringLiteral("Unable to write file %1 (%2)")
                                       .arg(QDir::toNativeSeparators(m_file.fileName()), m_file.errorString()));
}

void CTxtExportTo::CTxtFile::WriteText(const QString &text)
{
    if (!m_utf8) {
        // While the file's first three characters are still coming, they must not be the
        // Windows-1252 form of UTF-8's mark, which every reader would take for the mark.
        const bool startsLikeMark = m_written.size() < 3 && text::StartsLikeUtf8Mark(m_written + text);
        std::optional<QByteArray> bytes;
        if (!startsLikeMark)
            bytes = text::ToWindows1252(text);
        if (bytes) {
            Write(*bytes);
            m_written += text;
            return;
        }
        m_startsLikeMark = startsLikeMark;
        m_misfit = startsLikeMark ? FirstValue(m_written + text) : FirstMisfitValue(text);
        // The first character Windows-1252 lacks, or a start that reads as the mark: the file
        // so far and this text are written again from the start by the text files' rule, which
        // no longer finds them fitting: UTF-8 behind the mark (never shorter than before, so
        // nothing of the old bytes remains).
        m_utf8 = true;
        if (m_file.isOpen() && !m_file.seek(0))
            throw CMyException(E_FAIL, QStringLiteral("Unable to write file %1 (%2)")
                                           .arg(QDir::toNativeSeparators(m_file.fileName()), m_file.errorString()));
        Write(text::ToWindows1252OrMarkedUtf8(std::exchange(m_written, QString()) + text));
        return;
    }
    Write(text.toUtf8());
}

void CTxtExportTo::CTxtFile::Close()
{
    if (m_file.isOpen())
        m_file.close();
}

bool CTxtExportTo::WriteItemLines(CTxtFile &file, const QString &item, const QString &columns,
                                  const QString &imageName, const QString &imageFolder, const QString &imageVolume,
                                  bool splitOrders)
{
    IJobOrders *orders = m_export->GetDocument().GetOrdersService();
    const QString order = orders ? orders->GetOrderText(item) : QString();
    if (!splitOrders || order.isEmpty())
        return WriteItemLine(file, item, columns, imageName, imageFolder, imageVolume, order);
    for (const QString &entry : order.split(QStringLiteral("//")))
        if (!WriteItemLine(file, item, columns, imageName, imageFolder, imageVolume, entry))
            return false;
    return true;
}

bool CTxtExportTo::WriteItemLine(CTxtFile &file, const QString &item, const QString &columns,
                                 const QString &imageName, const QString &imageFolder, const QString &imageVolume,
                                 const QString &order)
{
    const CExport &run = *m_export;
    const CTheDocument &doc = run.GetDocument();
    const QString delimiters = TemplateDelimiters(columns);
    bool quoted = false;
    QString line;
    auto put = [&](const QString &value) { line += ColumnValue(value, quoted, delimiters); };
    // The two parts of a full name, split once per line.
    std::optional<std::pair<QString, QString>> split;
    auto fullNameParts = [&]() -> const std::pair<QString, QString> & {
        if (!split) {
            QString first, middle, last;
            if (SplitFullName(ItemFieldValue(doc, item, run.m_fullNameField), first, middle, last))
                split = std::make_pair(first, last);
            else
                split = std::make_pair(QString(), QString());
        }
        return *split;
    };
    auto firstName = [&]() -> QString {
        if (run.m_namingMode == CExport::NamingTwoFields)
            return ItemFieldValue(doc, item, run.m_firstNameField);
        if (run.m_namingMode == CExport::NamingFullName)
            return fullNameParts().first;
        return QString();
    };
    auto lastName = [&]() -> QString {
        if (run.m_namingMode == CExport::NamingTwoFields)
            return ItemFieldValue(doc, item, run.m_lastNameField);
        if (run.m_namingMode == CExport::NamingFullName)
            return fullNameParts().second;
        return QString();
    };

    for (qsizetype i = 0; i < columns.size(); ++i) {
        const QChar c = columns[i];
        switch (c.unicode()) {
        case u'\'':
            line += u'"';
            quoted = !quoted;
            break;
        case u'^':
            line += u'\t';
            break;
        case u'@':
            put(imageName);
            break;
        case u'/':
            put(imageFolder);
            break;
        case u':':
            put(imageVolume);
            break;
        case u'o':
            put(order);
            break;
        case u's':
            put(run.m_schoolName);
            break;
        case u'i':
        case u'b':
            put(ItemFieldValue(doc, item, run.m_idField));
            break;
        case u'f':
            put(firstName());
            break;
        case u'l':
            put(lastName());
            break;
        case u'n':
            if (run.m_namingMode == CExport::NamingTwoFields)
                put(firstName() + u' ' + lastName());
            else if (run.m_namingMode == CExport::NamingFullName)
                put(ItemFieldValue(doc, item, run.m_fullNameField));
            break;
        case u'h':
            put(ItemFieldValue(doc, item, run.m_homeRoomField));
            break;
        case u'p':
            put(ItemFieldValue(doc, item, run.m_periodField));
            break;
        case u't':
            put(ItemFieldValue(doc, item, run.m_teacherField));
            break;
        case u'G':
            if (run.m_groupByField)
                put(run.m_groupField.isEmpty() ? QString() : VariantToText(doc.GetItemValue(item, run.m_groupField)));
            else
                put(HomeFolderName(doc, item));
            break;
        case u'F':
            put(HomeFolderName(doc, item));
            break;
        case u'?':
            put(ItemNamedFieldValue(doc, item, QStringLiteral("password")));
            break;
        case u'=': {
            // A field named up to the next tab; without the tab the name never ends, so the
            // rest of the template is that unfinished reference and writes nothing.
            const qsizetype tab = columns.indexOf(u'\t', i + 1);
            if (tab < 0) {
                i = columns.size();
                break;
            }
            put(ItemNamedFieldValue(doc, item, columns.mid(i + 1, tab - i - 1)));
            i = tab;
            break;
        }
        default:
            line += c;
            break;
        }
    }
    file.WriteText(line + QStringLiteral("\r\n"));
    return true;
}

QString CTxtExportTo::ExportFolderPath()
{
    m_root = CExport::Settings().Path;
    const QString name = m_export->m_exportName;
    return AddTrailingSlash(m_root) + (name.isEmpty() ? QString() : AddTrailingSlash(CleanFileName(name)));
}

bool CTxtExportTo::MakeFolder(const QString &path)
{
    const bool isRoot = QDir::cleanPath(path) == QDir::cleanPath(m_root);
    const bool allowed = QDir::isAbsolutePath(m_root) && (isRoot || IsPathInsideFolder(m_root, path));
    if (allowed && CreateFolderPath(path))
        return true;
    m_failure =
        QStringLiteral("the folder %1 could not be made").arg(QDir::toNativeSeparators(RemoveTrailingSlash(path)));
    ShowMessageBox(QStringLiteral("Unable to create directory %1").arg(QDir::toNativeSeparators(path)), QString(),
                   MB_OK | MB_ICONERROR);
    return false;
}

bool CTxtExportTo::CreateTextFile(CTxtFile &file, const QString &path)
{
    QString error;
    if (!IsPathInsideFolder(m_root, path))
        error = QStringLiteral("Unable to write file %1").arg(QDir::toNativeSeparators(path));
    else if (file.Create(path, &error))
        return true;
    m_failure = QStringLiteral("the file %1 could not be written").arg(QDir::toNativeSeparators(path));
    ShowMessageBox(error, QString(), MB_OK | MB_ICONERROR);
    return false;
}

void CTxtExportTo::CloseTextFile(CTxtFile &file)
{
    if (!file.IsOpen())
        return;
    file.Close();
    if (m_syncBatch)
        m_syncBatch->Add(file.FileName());
    if (!file.IsUtf8())
        return;
    const QString root = AddTrailingSlash(m_root);
    QString name = file.FileName();
    if (name.startsWith(root))
        name = name.mid(root.size());
    const QString why = file.StartsLikeMark()
        ? QStringLiteral("\"%1\" begins with the characters whose Windows-1252 bytes are that mark")
        : QStringLiteral("\"%1\" holds characters that Windows-1252 lacks");
    m_notes << QStringLiteral("%1 was written in UTF-8 with a byte-order mark: %2")
                   .arg(QDir::toNativeSeparators(name), why.arg(file.FirstMisfit()));
}

bool CTxtExportTo::SaveImage(const QString &path, const ExportBitmapPtr &image, int format, int bits, int dpi)
{
    return SaveAskingAgain(path, [&] { return SaveExportImage(path, image, format, bits, dpi, m_bitmapEvents, m_syncBatch); });
}

bool CTxtExportTo::SaveImageBytes(const QString &path, const QByteArray &bytes)
{
    return SaveAskingAgain(path, [&] { return WriteExportImageBytes(path, bytes, m_bitmapEvents, m_syncBatch); });
}

bool CTxtExportTo::SaveAskingAgain(const QString &path, const std::function<bool()> &save)
{
    for (;;) {
        if (IsPathInsideFolder(m_root, path) && save())
            return true;
        const int answer = ShowMessageBox(
            QStringLiteral("Unable to write file %1").arg(QDir::toNativeSeparators(path)), QString(),
            MB_ABORTRETRYIGNORE | MB_ICONERROR);
        if (answer == IDRETRY)
            continue;
        if (answer == IDABORT)
            m_abortRequested = true;
        m_failure = QStringLiteral("the picture file %1 could not be written").arg(QDir::toNativeSeparators(path));
        return false;
    }
}
