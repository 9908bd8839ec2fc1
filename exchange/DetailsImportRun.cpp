/*
 * Drives an import from opening the file to the closing events. Each prepared line is parsed and
 * classed, then passes through the folder step, the subject step, the order and, if switched on,
 * the image step, each using the ids found by the ones before. Two indexes built from the job at
 * the start find folders by name and subjects by key, and grow as lines add to the job, so later
 * lines find what earlier ones made. Main images wait until reading has stopped.
 */
#include "exchange/DetailsImportRun.h"

#include "common/SharedContainers.h"
#include "document/Document.h"
#include "document/DocumentFoldersEvents.h"
#include "exchange/DetailsImportMerge.h"
#include "exchange/DetailsImportParse.h"
#include "exchange/DetailsImportSettings.h"
#include "document/DocumentStrings.h"
#include "platform/com/ComError.h"
#include "platform/ui/MessageBox.h"
#include "orders/JobOrders.h"

#include <QFile>
#include <QFileInfo>

#include <iterator>
#include <unordered_map>

namespace {

// Texts compared exactly (case counts) to the ids standing under them, in order of entry.
// Looked up once or twice per line and never walked in order, so hashed: a sorted index
// would make the import grow faster than the file.
using ImportIndex = std::unordered_multimap<QString, QString>;

// The setting names the field in any letter case, and the first match wins. An empty result leaves
// the unique index empty at the start, so keys then match only subjects added in the same run.
QString FindImportUniqueField(const CDetailsFields &fields, const QString &name)
{
    if (name.isEmpty())
        return QString();
    for (std::int32_t i = 0; i < fields.GetCount(); ++i)
        if (fields.GetAt(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return fields.GetAt(i).id;
    return QString();
}

ImportIndex BuildImportUniqueIndex(const CTheDocument &doc, const QString &fieldId)
{
    ImportIndex index;
    if (fieldId.isEmpty())
        return index;
    const ID_LIST items = doc.GetItemIds();
    for (const QString &item : items.Items()) {
        const Variant value = doc.GetItemValue(item, fieldId);
        if (value.IsEmpty())
            continue;
        QString text;
        try {
            // Keys arrive as text from the line, so a number or a date in the job has to be
            // compared by its text form.
            text = value.ChangedType(VT_BSTR).Text();
        } catch (const ComError &) {
            continue; // a value without a text form finds nothing
        }
        if (!text.isEmpty())
            index.emplace(text, item);
    }
    return index;
}

ImportIndex BuildImportFolderIndex(const CTheDocument &doc)
{
    ImportIndex index;
    const ID_LIST folders = doc.GetFolderIds();
    for (const QString &folder : folders.Items()) {
        const QString name = doc.GetFolderName(folder);
        if (!name.isEmpty())
            index.emplace(name, folder);
    }
    return index;
}

// The indexes show the job as it was at construction plus what FolderStep and SubjectStep add. Any
// new code here that adds folders or subjects must enter them too, or later lines will create them
// again.
class DetailsImportLines
{
public:
    DetailsImportLines(CTheDocument &doc, const DetailsImportHooks &hooks)
        : m_doc(doc), m_settings(GetDetailsImportSettings()), m_fields(doc.GetItemFields()),
          m_unique(BuildImportUniqueIndex(doc, FindImportUniqueField(m_fields, m_settings.itemUniqueField))),
          m_folders(BuildImportFolderIndex(doc)), m_images(doc, m_fields, hooks.importFile, hooks.prompts)
    {
    }

    /// False when the image step's box was answered Abort.
    bool Apply(const QString &line, int lineNumber)
    {
        const IMPORT_RECORD record = ParseImportLine(m_settings.fieldMap, m_fields, line);
        const ImportRowClass rowClass = ClassifyImportRecord(m_fields, record);
        QString rowFolder;
        // The folder comes first because SubjectStep needs its id for a new subject. A folder row
        // stops after this step, so it can create a folder without adding a subject.
        if (rowClass != ImportRowClass::Miscellaneous)
            rowFolder = FolderStep(record.folder);
        QString rowItem;
        if (rowClass == ImportRowClass::Subject)
            rowItem = SubjectStep(record, rowFolder);
        // With this setting at 1, an empty order text takes away the order the subject had.
        // rowItem is empty for folder and miscellaneous rows and when a key matched several
        // subjects, and orders are then left alone.
        if (m_settings.importOrder == 1 && !rowItem.isEmpty()) {
            if (!record.order.isEmpty())
                JobOrders::Of(m_doc).SetOrderText(rowItem, record.order);
            else
                JobOrders::Of(m_doc).RemoveOrder(rowItem);
        }
        if (m_settings.itemMatchImage)
            return m_images.Apply(record, rowClass, lineNumber, rowFolder, rowItem);
        return true;
    }

    void ApplyMainImages() { m_images.ApplyMainImages(); }

private:
    QString FolderStep(const QString &name)
    {
        if (name.isEmpty())
            return QString();
        const auto [first, last] = m_folders.equal_range(name);
        const auto count = std::distance(first, last);
        if (count == 1)
            return first->second;
        // With several folders of one name there is no single id to return, and none is added;
        // SubjectStep still puts a new subject into all of them.
        if (count > 1)
            return QString();
        const QString folder = m_doc.AddFolder(QString(), name, CDetailsValues());
        m_folders.emplace(name, folder);
        return folder;
    }

    QString SubjectStep(const IMPORT_RECORD &record, const QString &rowFolder)
    {
        const bool labelColumn = !m_settings.label.IsEmpty();
        // A line without a key skips the search and adds a new subject, even if the same person is
        // already in the job.
        if (!record.key.isEmpty()) {
            const auto [first, last] = m_unique.equal_range(record.key);
            if (first != last) {
                int updated = 0;
                QString item;
                for (auto it = first; it != last; ++it) {
                    item = it->second;
                    // The merge works on a copy, which is written back only when it reports a
                    // change. The subject's folders are not touched in this step.
                    CDetailsValues values = m_doc.ItemValues(item);
                    if (MergeImportedValues(m_fields, values, record.values))
                        m_doc.SetItemValues(item, values);
                    if (labelColumn) {
                        QString label = m_doc.GetItemLabel(item);
                        if (MergeImportedLabel(label, record.label))
                            m_doc.SetItemLabel(item, label);
                    }
                    ++updated;
                }
                // A key shared by two subjects updates both but returns no id, so the order and
                // image steps get no single subject to work on.
                return updated == 1 ? item : QString();
            }
        }
        const QString item = m_doc.AddItem(rowFolder, labelColumn ? record.label : QString(), record.values);
        // When two folders share the name, rowFolder is empty and this loop is what places the
        // subject in them.
        if (!record.folder.isEmpty()) {
            const auto [first, last] = m_folders.equal_range(record.folder);
            for (auto it = first; it != last; ++it)
                m_doc.AddItemToFolder(item, it->second);
        }
        // Without this entry, a second line with the same key would add another subject instead of
        // merging into this one.
        if (!record.key.isEmpty())
            m_unique.emplace(record.key, item);
        return item;
    }

    CTheDocument &m_doc;
    const DetailsImportSettings &m_settings;
    // Members are initialised in the order declared here: m_unique is built from m_settings and
    // m_fields, and m_images keeps a reference to m_fields, so both must stay above them.
    const CDetailsFields m_fields;
    ImportIndex m_unique;
    ImportIndex m_folders;
    DetailsImportImages m_images;
};

void FireImportEndEvents(CTheDocument &doc)
{
    FolderMultipleEndEvent folderEnd;
    doc.Fire(&folderEnd);
    ItemMultipleEndEvent itemEnd;
    doc.Fire(&itemEnd);
}

} // namespace

void RunDetailsImport(CTheDocument &doc, QIODevice &file, const std::function<void()> &afterLine)
{
    DetailsImportHooks hooks;
    hooks.afterLine = afterLine;
    // Another kind of device, such as a buffer, has no path, so importFile then stays empty.
    if (auto *named = qobject_cast<QFile *>(&file))
        hooks.importFile = named->fileName();
    RunDetailsImport(doc, file, hooks);
}

void RunDetailsImport(CTheDocument &doc, QIODevice &file, const DetailsImportHooks &hooks)
{
    // Built before the begin events and outside the try block: if indexing the job throws, no
    // event has been fired that would need its end.
    DetailsImportLines lines(doc, hooks);
    FolderMultipleBeginEvent folderBegin;
    doc.Fire(&folderBegin);
    ItemMultipleBeginEvent itemBegin;
    doc.Fire(&itemBegin);
    try {
        const DetailsImportSettings &settings = GetDetailsImportSettings();
        QString line;
        const TextBytes bytes = DetectTextFileBytes(file);
        // The number also rises for skipped lines, so it matches the line's place in the file:
        // after a skipped heading the first data line is 2.
        for (int number = 1; ReadImportLine(file, line, bytes); ++number) {
            if (!PrepareImportLine(line, number, settings))
                continue;
            const bool goOn = lines.Apply(line, number);
            if (hooks.afterLine)
                hooks.afterLine();
            // Leaving the loop rather than the function lets the main images of the lines already
            // applied, and the end events, still go through.
            if (!goOn)
                break;
        }
        lines.ApplyMainImages();
    } catch (...) {
        FireImportEndEvents(doc);
        throw;
    }
    FireImportEndEvents(doc);
}

bool OpenDetailsImportFile(const QString &path, QFile &file)
{
    // Either separator may come last. For "C:\data\list.txt" the positions are -1 and 7, so the
    // first 8 characters, "C:\data\", are kept; a bare file name gives -1 twice and an empty
    // folder. The setting changes even if the opening then fails.
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    GetDetailsImportSettings().path = path.left(slash + 1);
    file.setFileName(path);
    // A pipe or a device would block the opening or never end: only a whole file is read.
    const QFileInfo info(path);
    // A missing path passes this test on purpose of order: the open below then fails and supplies
    // the system's message.
    if (info.exists() && !info.isFile()) {
        ShowErrorBox(DocumentString(DocStr::CannotOpenFile) + QStringLiteral("\n\n") + path + QLatin1Char('\n')
                     + QStringLiteral("Not a regular file."));
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        ShowErrorBox(DocumentString(DocStr::CannotOpenFile) + QStringLiteral("\n\n") + path + QLatin1Char('\n')
                     + file.errorString());
        return false;
    }
    return true;
}

bool ImportDetailsFile(CTheDocument &doc, const QString &path, const std::function<void()> &afterLine)
{
    QFile file;
    if (!OpenDetailsImportFile(path, file))
        return false;
    RunDetailsImport(doc, file, afterLine);
    return true;
}
