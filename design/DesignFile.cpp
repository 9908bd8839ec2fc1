// Template files: the header, attributes, images, cut marks and extra sizes of a compound
// file, and the template operations New, Load, Save, Save As and Close.
//
// A save never leaves a half-written file: Save writes every part inside one transaction of
// the file and commits it only when all parts succeeded; Save As and the first save of a new
// template write a temporary file beside the target and rename it over the target at the end.

#include "design/Design.h"

#include "common/ArchiveStream.h"
#include "common/MyException.h"
#include "common/PathUtils.h"
#include "design/DesignStreams.h"
#include "document/DocumentStrings.h"
#include "engine/components/ImageCollection.h"
#include "engine/imaging/Container.h"
#include "platform/ui/DialogSeam.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUuid>
#include <QWidget>

#include <cstdio>

namespace {

// The wait cursor of a long file operation, when there is a screen to show it on.
class DesignWaitCursor {
public:
    DesignWaitCursor()
        : m_shown(qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr)
    {
        if (m_shown)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~DesignWaitCursor()
    {
        if (m_shown)
            QGuiApplication::restoreOverrideCursor();
    }
    DesignWaitCursor(const DesignWaitCursor &) = delete;
    DesignWaitCursor &operator=(const DesignWaitCursor &) = delete;

private:
    bool m_shown;
};

// The engine's image collection behind the file code's interface.
class EngineDesignCollection : public CDesignImageCollection {
public:
    explicit EngineDesignCollection(const std::shared_ptr<IStorage> &storage) { m_collection.Attach(storage); }
    bool Has(const QString &name) const override { return m_collection.Has(name); }
    void Add(const QString &name, const std::shared_ptr<jvqImage::IFrameObject> &object) override
    {
        m_collection.Add(name, object);
    }
    void Remove(const QString &name) override { m_collection.Remove(name); }
    std::shared_ptr<jvqImage::IFrameObject> Load(const QString &name, components::CollectionLoad mode,
                                                 int arg) const override
    {
        return m_collection.Load(name, mode, arg);
    }

private:
    components::ImageCollection m_collection;
};

DesignCollectionFactory &DesignCollectionFactorySlot()
{
    static DesignCollectionFactory factory;
    return factory;
}

// A template file that cannot be read is named in the message, with why: damaged (its content
// or its compound structure is not a template's), or the system's words for what kept it
// from being opened (missing, locked, refused).
QString DamagedTemplateText(const QString &path)
{
    return QStringLiteral("The template file \"%1\" is damaged or is not a template file.")
        .arg(QDir::toNativeSeparators(path));
}

QString UnreadableTemplateText(const QString &path, HRESULT hr)
{
    QString reason = SystemMessageText(hr);
    if (reason.endsWith(QLatin1String("\r\n")))
        reason.chop(2);
    if (reason.isEmpty())
        reason = HResultHex(hr);
    return QStringLiteral("Cannot open the template file \"%1\". %2").arg(QDir::toNativeSeparators(path), reason);
}

[[noreturn]] void ThrowDamagedTemplate(const QString &path, int line)
{
    throw CMyException(E_FILE_INVALID, DamagedTemplateText(path), "DesignFile", line);
}

constexpr std::uint32_t kDesignOpenWrite = STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
constexpr std::uint32_t kDesignOpenRead = STGM_SHARE_DENY_WRITE;
constexpr std::uint32_t kDesignCreate = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;

std::shared_ptr<IStorage> OpenDesignStorage(const QString &path, bool writable, bool transacted)
{
    const std::uint32_t extra = transacted ? STGM_TRANSACTED : 0;
    std::shared_ptr<IStorage> storage;
    HRESULT hr = StgOpenStorage(path, (writable ? kDesignOpenWrite : kDesignOpenRead) | extra, storage);
    if (writable && (hr == STG_E_ACCESSDENIED || hr == E_DISK_READ_ONLY))
        hr = StgOpenStorage(path, kDesignOpenRead | extra, storage);
    if (FAILED(hr)) {
        // A file that is there but is no compound file is damaged; one that cannot be reached
        // says why.
        const bool damaged = hr == STG_E_INVALIDHEADER || hr == STG_E_DOCFILECORRUPT;
        throw CMyException(E_CANNOT_OPEN_FILE, damaged ? DamagedTemplateText(path) : UnreadableTemplateText(path, hr),
                           "DesignFile", 563);
    }
    return storage;
}


bool HasImagesStorage(IStorage &storage)
{
    std::shared_ptr<IStorage> images;
    return SUCCEEDED(storage.OpenStorage(QStringLiteral("@Images"), STGM_SHARE_EXCLUSIVE, images));
}

std::unique_ptr<CDesignImageCollection> OpenImageCollection(IStorage &storage, bool create)
{
    STATSTG status;
    if (FAILED(storage.Stat(status, STATFLAG_NONAME)))
        throw CMyException(E_FAIL, "E_FAIL", "DesignImages", 40);
    const bool writable = (status.grfMode & (STGM_WRITE | STGM_READWRITE)) != 0;
    std::shared_ptr<IStorage> images;
    HRESULT hr = storage.OpenStorage(QStringLiteral("@Images"), writable ? kDesignOpenWrite : STGM_SHARE_EXCLUSIVE, images);
    if (hr == STG_E_FILENOTFOUND && create)
        hr = storage.CreateStorage(QStringLiteral("@Images"), kDesignCreate, images);
    if (FAILED(hr))
        throw CMyException(hr, "hr", "DesignImages", 51);
    try {
        const auto &factory = DesignCollectionFactorySlot();
        if (factory)
            return factory(images);
        return std::make_unique<EngineDesignCollection>(images);
    } catch (const ComError &e) {
        throw CMyException(e.Error(), "hr", "DesignImages", 55);
    }
}

std::shared_ptr<jvqImage::IFrameObject> LoadImageFromCollection(const CDesignImageCollection &collection,
                                                                const QString &name, bool forEdit)
{
    if (!collection.Has(name))
        throw CMyException(E_INVALIDARG, "E_INVALIDARG", "DesignImages", 979);
    return collection.Load(name, forEdit ? components::CollectionLoad::ForEdit : components::CollectionLoad::ViewOnly,
                           0);
}

void StoreImageInCollection(CDesignImageCollection &collection, const QString &name, const DesignImagePtr &image)
{
    // The collection replaces an entry in one step, so a failed store keeps the old image.
    collection.Add(name, image);
}

void RemoveImageFromCollection(CDesignImageCollection &collection, const QString &name)
{
    if (collection.Has(name))
        collection.Remove(name);
}

void ReadAttributes(IStorage &storage)
{
    std::shared_ptr<IStream> stream;
    const HRESULT hr = storage.OpenStream(QStringLiteral("@Attributes"), STGM_SHARE_EXCLUSIVE, stream);
    if (FAILED(hr))
        throw CMyException(hr, "hr", "DesignFile", 709);
    jvq::TArchiveStream ar(stream);
    if ((ar.ReadUInt16() >> 8) != 1)
        throw CMyException(E_FILE_INVALID, "E_FILE_INVALID", "DesignFile", 713);
}

// A part of the file that cannot be read makes the whole file damaged: opening it anyway
// would show the template without that part, and the next save would write it away.
template <class Read>
void ReadDesignPart(const QString &path, int line, Read &&read)
{
    try {
        read();
    } catch (const std::exception &) {
        ThrowDamagedTemplate(path, line);
    }
}

void WriteAttributes(IStorage &storage, bool readOnly)
{
    jvq::TArchiveStream ar(OpenDesignStreamForWrite(storage, QStringLiteral("@Attributes"), readOnly, "DesignFile", 692));
    ar.WriteUInt16(0x0100);
}

std::uint16_t DesignHeaderVersion(const DESIGN_HEADER &header)
{
    if (!header.sizeCode.isEmpty())
        return 0x0120;
    if (!header.priceCode.isEmpty())
        return 0x0110;
    return 0x0100;
}

QString &LastTemplateFolder()
{
    static QString folder;
    return folder;
}

QString &LastTemplateFilter()
{
    static QString filter;
    return filter;
}

// Removes a temporary file unless the save that made it reached its rename.
class DesignTemporaryFile {
public:
    explicit DesignTemporaryFile(const QString &target)
    {
        const QFileInfo info(target);
        m_path = QDir(info.absolutePath()).filePath(QStringLiteral(".%1.%2.tmp").arg(info.fileName(),
                                                                                       QUuid::createUuid().toString(QUuid::Id128)));
    }
    ~DesignTemporaryFile()
    {
        if (!m_kept)
            QFile::remove(m_path);
    }
    DesignTemporaryFile(const DesignTemporaryFile &) = delete;
    DesignTemporaryFile &operator=(const DesignTemporaryFile &) = delete;

    const QString &Path() const { return m_path; }
    void Keep() { m_kept = true; }

private:
    QString m_path;
    bool m_kept = false;
};

} // namespace

DesignCollectionFactory SetDesignCollectionFactory(DesignCollectionFactory factory)
{
    return std::exchange(DesignCollectionFactorySlot(), std::move(factory));
}

struct CDesignTemplate::LoadedContent {
    bool hasVersions = false;
    CUTMARKS cutMarks;
    EXTRA_SIZES extraSizes;
    // The image the template shows first ("Default", or the first version) and its name.
    QString shownName;
    DesignImagePtr shown;
};

static void ReadDesignHeaderFields(jvq::TArchiveStream &ar, std::uint16_t version, DESIGN_HEADER &header)
{
    header.kind = std::int32_t(ar.ReadUInt32());
    header.flags = ar.ReadUInt32();
    header.designId = ar.ReadGuid();
    header.saveCount = ar.ReadUInt32();
    header.description = jvq::ReadCString(ar);
    header.key = jvq::ReadCString(ar);
    if (version >= 0x0110)
        header.priceCode = jvq::ReadCString(ar);
    if (version >= 0x0120)
        header.sizeCode = jvq::ReadCString(ar);
}

DESIGN_HEADER ReadDesignHeader(IStorage &storage, const QString &path)
{
    std::shared_ptr<IStream> stream;
    const HRESULT hr = storage.OpenStream(QStringLiteral("@Header"), STGM_SHARE_EXCLUSIVE, stream);
    if (hr == STG_E_FILENOTFOUND)
        ThrowDamagedTemplate(path, 630);
    if (FAILED(hr))
        throw CMyException(hr, UnreadableTemplateText(path, hr), "DesignFile", 630);
    jvq::TArchiveStream ar(stream);
    char magic[5] = {};
    if (ar.Read(magic, 5) != 5 || std::memcmp(magic, "@qzt@", 5) != 0)
        ThrowDamagedTemplate(path, 636);
    // A header cut short is a damaged file like a wrong one, not an archive's bare exception.
    DESIGN_HEADER header;
    std::uint16_t version = 0;
    ReadDesignPart(path, 640, [&] { version = ar.ReadUInt16(); });
    if ((version >> 8) != 1)
        ThrowDamagedTemplate(path, 640);
    ReadDesignPart(path, 644, [&] { ReadDesignHeaderFields(ar, version, header); });
    return header;
}

void WriteDesignHeader(IStorage &storage, const DESIGN_HEADER &header)
{
    const auto stream = OpenDesignStreamForWrite(storage, QStringLiteral("@Header"), false, "DesignFile", 609);
    std::uint32_t written = 0;
    CheckHResult(stream->Write("@qzt@", 5, &written));
    jvq::TArchiveStream ar(stream);
    ar.WriteUInt16(DesignHeaderVersion(header));
    ar.WriteUInt32(std::uint32_t(header.kind));
    ar.WriteUInt32(header.flags);
    ar.WriteGuid(header.designId);
    ar.WriteUInt32(header.saveCount);
    jvq::WriteArchiveString(ar, header.description);
    jvq::WriteArchiveString(ar, header.key);
    jvq::WriteArchiveString(ar, header.priceCode);
    jvq::WriteArchiveString(ar, header.sizeCode);
}

void ReadDesignHeaderFromPath(DESIGN_HEADER &out, const QString &path)
{
    try {
        auto storage = OpenDesignStorage(path, false, false);
        out = ReadDesignHeader(*storage, path);
    } catch (...) {
        throw CMyException(E_FILE_INVALID, "E_FILE_INVALID", "Design", 44);
    }
}

void CDesignTemplate::AcquireStorage(bool transacted)
{
    if (m_storageUseCount++ > 0)
        return;
    try {
        m_storage = OpenDesignStorage(m_file.path, !m_readOnly, transacted);
    } catch (...) {
        --m_storageUseCount;
        throw;
    }
}

void CDesignTemplate::ReleaseStorage()
{
    if (m_storageUseCount > 0 && --m_storageUseCount == 0)
        m_storage.reset();
}

DesignImagePtr CDesignTemplate::LoadImage(const QString &name, bool forEdit)
{
    DesignWaitCursor wait;
    CDesignStorageHolder hold(*this);
    if (!HasImagesStorage(*m_storage))
        throw CMyException(E_FAIL, "E_FAIL", "DesignImages", 921);
    const auto collection = OpenImageCollection(*m_storage, false);
    return QueryInterface<jvqImage::IImage>(LoadImageFromCollection(*collection, name, forEdit));
}

DESIGN_HEADER CDesignTemplate::MakeHeader()
{
    DESIGN_HEADER header;
    header.kind = GetKind();
    header.flags = m_hasVersions ? DESIGN_FLAG_VERSIONS : 0;
    header.designId = m_designId;
    header.saveCount = ++m_saveCount;
    header.description = description;
    header.key = key;
    header.priceCode = priceCode;
    header.sizeCode = sizeCode;
    return header;
}

// Each part is read on its own. The attributes hold nothing but their version, which every
// save writes again, so a file whose attributes cannot be read still opens in full; any
// other part that cannot be read refuses the open as a damaged file. Last the image the
// template shows is read, so that a template whose picture cannot be read is never bound.
void CDesignTemplate::LoadContent(IStorage &storage, const QString &path, LoadedContent &content, bool forEdit) const
{
    DesignWaitCursor wait;
    try {
        ReadAttributes(storage);
    } catch (const std::exception &) {
        // rewritten by the next save
    }
    std::unique_ptr<CDesignImageCollection> collection;
    ReadDesignPart(path, 720, [&] {
        collection = OpenImageCollection(storage, false);
        content.hasVersions = !collection->Has(QStringLiteral("Default"));
    });
    ReadDesignPart(path, 721, [&] { ReadCutMarksFromStorage(storage, content.cutMarks); });
    ReadDesignPart(path, 722, [&] { ReadExtraSizesStream(storage, content.extraSizes); });
    // A template with versions shows the first one, unless this object already shows the
    // second (Load keeps the version open).
    content.shownName = !content.hasVersions     ? QStringLiteral("Default")
                        : m_currentVersion == 2 ? GetVersion2Name()
                                                : GetVersion1Name();
    // The picture's reader refuses what cannot be drawn: characters or runs that do not fit,
    // and frames or sizes that are not numbers.
    ReadDesignPart(path, 723, [&] {
        content.shown = QueryInterface<jvqImage::IImage>(LoadImageFromCollection(*collection, content.shownName, forEdit));
    });
}

void CDesignTemplate::WriteImages(IStorage &storage)
{
    const auto collection = OpenImageCollection(storage, true);
    if (m_hasVersions) {
        if (m_version1Image)
            StoreImageInCollection(*collection, GetVersion1Name(), m_version1Image);
        if (m_version2Image)
            StoreImageInCollection(*collection, GetVersion2Name(), m_version2Image);
        RemoveImageFromCollection(*collection, QStringLiteral("Default"));
    } else {
        if (m_defaultImage)
            StoreImageInCollection(*collection, QStringLiteral("Default"), m_defaultImage);
        RemoveImageFromCollection(*collection, GetVersion1Name());
        RemoveImageFromCollection(*collection, GetVersion2Name());
    }
}

void CDesignTemplate::WriteImagesAs(IStorage &target, IStorage &source)
{
    const auto to = OpenImageCollection(target, true);
    const auto from = OpenImageCollection(source, false);
    auto copy = [&](const QString &name, const DesignImagePtr &loaded) {
        if (loaded)
            StoreImageInCollection(*to, name, loaded);
        else
            to->Add(name, LoadImageFromCollection(*from, name, true));
    };
    if (m_hasVersions) {
        copy(GetVersion1Name(), m_version1Image);
        copy(GetVersion2Name(), m_version2Image);
        RemoveImageFromCollection(*to, QStringLiteral("Default"));
    } else {
        copy(QStringLiteral("Default"), m_defaultImage);
        RemoveImageFromCollection(*to, GetVersion1Name());
        RemoveImageFromCollection(*to, GetVersion2Name());
    }
}

// The parts in order; the first error is shown and ends the sequence. On failure the
// template's own bookkeeping (save count, changed flags) goes back to what it was, since the
// file keeps its last saved content.
bool CDesignTemplate::RunSaveParts(const std::function<void()> &parts)
{
    DesignWaitCursor wait;
    const std::uint32_t saveCount = m_saveCount;
    const bool cutMarksChanged = m_cutMarks.changed;
    const bool extraSizesChanged = m_extraSizes.changed;
    const bool ok = ReportExceptions(parts);
    if (!ok) {
        m_saveCount = saveCount;
        m_cutMarks.changed = cutMarksChanged;
        m_extraSizes.changed = extraSizesChanged;
    }
    return ok;
}

bool CDesignTemplate::SaveContent(IStorage &storage)
{
    return RunSaveParts([&] {
        WriteDesignHeader(storage, MakeHeader());
        WriteAttributes(storage, m_readOnly);
        WriteImages(storage);
        WriteCutMarksToStorage(storage, m_cutMarks, m_readOnly, false);
        WriteExtraSizesStream(storage, m_extraSizes, m_readOnly, false);
    });
}

bool CDesignTemplate::SaveContentAs(IStorage &target, IStorage &source)
{
    return RunSaveParts([&] {
        WriteDesignHeader(target, MakeHeader());
        WriteAttributes(target, false);
        WriteImagesAs(target, source);
        WriteCutMarksToStorage(target, m_cutMarks, false, true);
        WriteExtraSizesStream(target, m_extraSizes, false, true);
    });
}

// Saves into the template's own file as one transaction: committed only when every part
// was written. False when a part failed (shown); a failed commit throws.
bool CDesignTemplate::SaveInPlace()
{
    CDesignStorageHolder hold(*this, true);
    if (!SaveContent(*m_storage))
        return false;
    const HRESULT hr = m_storage->Commit(STGC_DEFAULT);
    if (FAILED(hr))
        throw CMyException(hr, "hr", "DesignFile", 609);
    return true;
}

// Writes the whole template into a temporary file beside target and renames it over target
// once everything is written. False (the error shown) leaves target as it was.
bool CDesignTemplate::SaveToNewFile(const QString &target, IStorage *source)
{
    DesignTemporaryFile temporary(target);
    {
        std::shared_ptr<IStorage> created;
        if (FAILED(StgCreateDocfile(temporary.Path(), kDesignCreate, created)))
            throw CMyException(E_CANNOT_CREATE_FILE, "E_CANNOT_CREATE_FILE", "DesignFile", 581);
        // A template opened read-only still writes the new file in full.
        const bool readOnly = std::exchange(m_readOnly, false);
        const bool ok = source ? SaveContentAs(*created, *source) : SaveContent(*created);
        m_readOnly = readOnly;
        if (!ok)
            return false;
        const HRESULT hr = created->Commit(STGC_DEFAULT);
        if (FAILED(hr))
            throw CMyException(hr, "hr", "DesignFile", 581);
    }
    if (std::rename(QFile::encodeName(temporary.Path()).constData(), QFile::encodeName(target).constData()) != 0)
        throw CMyException(E_CANNOT_CREATE_FILE, "E_CANNOT_CREATE_FILE", "DesignFile", 581);
    temporary.Keep();
    return true;
}

bool CDesignTemplate::New()
{
    if (m_isOpen && !Close())
        return false;
    const jvqImage::TJvqSize size = GetDesignDefaultSize(GetKind());
    m_defaultImage.reset();
    auto image = jvqImage::CreateCompositeImage(size);
    if (!image)
        throw CMyException(E_FAIL, "hr", "DesignFile", 214);
    m_defaultImage = image;
    m_hasVersions = false;
    m_version1Image.reset();
    m_version2Image.reset();
    m_currentVersion = 0;
    m_file = DESIGN_PATH();
    description.clear();
    key.clear();
    priceCode.clear();
    sizeCode.clear();
    m_cutMarks.Reset();
    m_extraSizes.sizes.clear();
    m_madeNew = true;
    m_isOpen = true;
    m_openedForEdit = true;
    m_readOnly = false;
    m_designId = NewGuid();
    m_saveCount = 0;
    DesignFileCloseEvent closed;
    FireEvent(closed);
    DesignFileNewEvent made;
    FireEvent(made);
    return true;
}

void CDesignTemplate::Load(const DESIGN_PATH &path, bool forEdit)
{
    DesignWaitCursor wait;
    const auto storage = OpenDesignStorage(path.path, forEdit, false);
    const DESIGN_HEADER header = ReadDesignHeader(*storage, path.path);
    // A file of another kind, or a hidden one, must not become this template: its next Save
    // would rewrite the file under this template's kind.
    if (header.flags & DESIGN_FLAG_HIDDEN)
        ThrowDamagedTemplate(path.path, 317);
    if (header.kind != GetKind())
        throw CMyException(E_FILE_INVALID,
                           QStringLiteral("The template file \"%1\" holds a template of another kind.")
                               .arg(QDir::toNativeSeparators(path.path)),
                           "DesignFile", 352);
    STATSTG status;
    const HRESULT hr = storage->Stat(status, STATFLAG_NONAME);
    if (FAILED(hr))
        throw CMyException(hr, UnreadableTemplateText(path.path, hr), "DesignFile", 364);

    // Everything is read before the template changes: a file that fails leaves it as it was.
    LoadedContent content;
    LoadContent(*storage, path.path, content, forEdit);

    int currentVersion = m_currentVersion;
    if (header.flags & DESIGN_FLAG_VERSIONS) {
        if (!content.hasVersions)
            ThrowDamagedTemplate(path.path, 380);
        if (currentVersion == 0)
            currentVersion = 1;
    } else {
        if (content.hasVersions)
            ThrowDamagedTemplate(path.path, 374);
        currentVersion = 0;
    }

    description = header.description;
    key = header.key;
    priceCode = header.priceCode;
    sizeCode = header.sizeCode;
    m_designId = header.designId;
    m_saveCount = header.saveCount;
    m_openedForEdit = forEdit;
    m_readOnly = (status.grfMode & STGM_READWRITE) == 0;
    m_hasVersions = content.hasVersions;
    m_currentVersion = currentVersion;
    m_cutMarks = content.cutMarks;
    m_extraSizes = content.extraSizes;
    // Images of the file read before are not this file's; the one read here is kept for
    // the first showing.
    m_defaultImage.reset();
    m_version1Image.reset();
    m_version2Image.reset();
    if (!content.hasVersions)
        m_defaultImage = content.shown;
    else if (currentVersion == 2)
        m_version2Image = content.shown;
    else
        m_version1Image = content.shown;
    m_madeNew = false;
    m_file = path;
    m_isOpen = true;
    DesignFileOpenEvent opened;
    FireEvent(opened);
}

bool CDesignTemplate::OpenWithDialog(QWidget *parent, bool forEdit)
{
    DESIGN_PATH path;
    if (!ShowFileDialog(parent, QStringLiteral("Open file"), false, path))
        return false;
    if (parent)
        parent->update();
    if (m_isOpen && !Close())
        return false;
    return ReportingTemplateOpen([&] { Load(path, forEdit); });
}

bool CDesignTemplate::Save(QWidget *parent)
{
    if (!m_isOpen)
        return false;
    if (!m_file.valid)
        return SaveAs(parent);
    if (!SaveInPlace())
        return false;
    SetModifiedFlag(false);
    DesignFileSaveEvent saved;
    FireEvent(saved);
    return true;
}

bool CDesignTemplate::SaveAs(QWidget *parent)
{
    if (!m_isOpen)
        return false;
    DESIGN_PATH choice;
    if (!ShowFileDialog(parent, QStringLiteral("Save file"), true, choice))
        return false;
    bool saved = false;
    const bool ran = ReportExceptions([&] {
        if (m_file.valid && choice.path == m_file.path) {
            if (!SaveInPlace())
                return;
        } else if (m_file.valid) {
            CDesignStorageHolder hold(*this);
            if (!SaveToNewFile(choice.path, m_storage.get()))
                return;
            m_readOnly = false;
            m_file = choice;
        } else {
            if (!SaveToNewFile(choice.path, nullptr))
                return;
            m_readOnly = false;
            m_file = choice;
        }
        saved = true;
    });
    if (!ran || !saved)
        return false;
    SetModifiedFlag(false);
    DesignFileSaveEvent e;
    FireEvent(e);
    return true;
}

bool CDesignTemplate::Close()
{
    if (m_isOpen) {
        DesignFileCloseEvent e;
        FireEvent(e);
    }
    m_file = DESIGN_PATH();
    m_isOpen = false;
    return true;
}

bool CDesignTemplate::ShowFileDialog(QWidget *parent, const QString &title, bool forSave, DESIGN_PATH &out) const
{
    return ShowTemplateFileDialog(parent, title, GetKind(), forSave, out);
}

QString DesignFileFilter(int kind)
{
    const QString page = QStringLiteral("Page layout templates (*.cpt)|*.cpt|");
    const QString block = QStringLiteral("Subject block templates (*.cst)|*.cst|");
    const QString board = QStringLiteral("Board templates (*.cbt)|*.cbt|");
    QString filter;
    switch (kind) {
    case -1:
        filter = QStringLiteral("All templates (*.cpt;*.cst;*.cbt)|*.cpt;*.cst;*.cbt|") + page + block + board;
        break;
    case 5: filter = page; break;
    case 6: filter = block; break;
    case 7: filter = board; break;
    default: break;
    }
    return filter + QStringLiteral("All Files (*.*)|*.*||");
}

bool ShowTemplateFileDialog(QWidget *parent, const QString &title, int kind, bool forSave, DESIGN_PATH &out)
{
    ui::FileDialogRequest request;
    request.mode = forSave ? ui::FileDialogRequest::SaveFile : ui::FileDialogRequest::OpenFile;
    request.caption = title;
    request.directory = LastTemplateFolder();
    request.filter = ui::QtFileFilter(DesignFileFilter(kind));
    request.defaultSuffix = DesignKindExtension(kind);
    request.confirmOverwrite = forSave;
    request.parent = parent;
    if (kind == -1)
        request.selectedFilter = LastTemplateFilter().isEmpty() ? request.filter.section(QStringLiteral(";;"), 0, 0)
                                                                : LastTemplateFilter();
    const auto result = ui::CurrentDialogs().FileDialog(request);
    if (!result || result->files.isEmpty())
        return false;
    const QString chosen = result->files.front();
    LastTemplateFolder() = AddTrailingSlash(GetPathFolder(chosen));
    if (kind == -1 && !result->selectedFilter.isEmpty())
        LastTemplateFilter() = result->selectedFilter;
    out.valid = 1;
    out.path = chosen;
    return true;
}

void ResetTemplateFileDialogMemory()
{
    LastTemplateFolder().clear();
    LastTemplateFilter().clear();
}

std::shared_ptr<CDesignTemplate> OpenDesignFile(const DESIGN_PATH &path, bool forEdit)
{
    DESIGN_HEADER header;
    {
        const auto storage = OpenDesignStorage(path.path, false, false);
        header = ReadDesignHeader(*storage, path.path);
    }
    if (header.flags & DESIGN_FLAG_HIDDEN)
        ThrowDamagedTemplate(path.path, 317);
    auto design = CreateDesignOfKind(header.kind);
    // A kind without a class cannot be shown or saved by anything.
    if (!design)
        ThrowDamagedTemplate(path.path, 326);
    design->Load(path, forEdit);
    return design;
}

void ReportTemplateOpenFailure() noexcept
{
    // The reader names the file and says why it failed; an archive error that escaped it
    // still gets the damaged-file words rather than the archive's own.
    ReportExceptions([] {
        try {
            throw;
        } catch (const jvq::TArchiveException &) {
            throw CMyException(E_FILE_INVALID, DocumentString(DocStr::FileInvalid));
        }
    });
}

std::shared_ptr<CDesignTemplate> OpenDesignFileQuietly(const QString &path)
{
    try {
        return OpenDesignFile(DESIGN_PATH{1, path}, false);
    } catch (...) {
        return nullptr;
    }
}

std::shared_ptr<CDesignTemplate> NewDesignOfKind(int kind)
{
    try {
        auto design = CreateDesignOfKind(kind);
        if (design && design->New())
            return design;
    } catch (...) {
    }
    return nullptr;
}

std::shared_ptr<CDesignTemplate> OpenDesignOfKind(int kind, QWidget *parent, bool forEdit)
{
    auto design = CreateDesignOfKind(kind);
    if (!design || !design->OpenWithDialog(parent, forEdit))
        return nullptr;
    return design;
}

std::shared_ptr<CDesignTemplate> OpenDesignWithDialog(QWidget *parent, bool forEdit)
{
    DESIGN_PATH path;
    if (!ShowTemplateFileDialog(parent, QStringLiteral("Open file"), -1, false, path))
        return nullptr;
    if (parent)
        parent->update();
    return OpenDesignFile(path, forEdit);
}
