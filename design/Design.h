#pragma once
// Design templates: the page templates that every composite page, block and board starts
// from. A design is a layered image of the imaging engine (texts, pictures, portrait areas,
// fills) with cut marks and extra page sizes. CDesign is the interface every kind answers;
// CDesignInstance is an editable design (an event source with a modified flag);
// CDesignTemplate is one kept in a template file, in one of ten kinds made by
// CreateDesignOfKind. A template hands out its images lazily from its file: the file is open
// only while an image is read or the template is saved.
//
// Designs are shared by std::shared_ptr. UI thread only.

#include "common/Events.h"
#include "design/CutMarks.h"
#include "design/DesignSizes.h"
#include "platform/com/Guid.h"
#include "platform/storage/Storage.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace jvqImage {
struct FONT_RECORD;
class IImage;
class IFrameObject;
class TextObject;
} // namespace jvqImage
namespace components {
enum class CollectionLoad : std::int32_t; // engine/components/ImageCollection.h
} // namespace components

using DesignImagePtr = std::shared_ptr<jvqImage::IImage>;
/// An independent deep copy of a design image; ComError E_POINTER for none.
DesignImagePtr DuplicateDesignImage(const DesignImagePtr &image);

// Events a template raises on its own source; they carry nothing, sinks ask the design.
class DesignTwinChanged : public Event {};
class DesignFileCloseEvent : public Event {};
class DesignFileNewEvent : public Event {};
class DesignFileOpenEvent : public Event {};
class DesignFileSaveEvent : public Event {};
/// Raised on the application's source whenever a scan changed a template catalogue.
class DesignsChange : public Event {};

/// A template file: `valid` 1 when `path` names a chosen file, 0 for a template never saved.
struct DESIGN_PATH {
    int valid = 0;
    QString path;
};

/// The "@Header" stream of a template file.
struct DESIGN_HEADER {
    int kind = 0;
    std::uint32_t flags = 0; // bit 0 orientation versions, bit 1 hidden
    GUID designId;
    std::uint32_t saveCount = 0;
    QString description;
    QString key;
    QString priceCode;
    QString sizeCode;
};

constexpr std::uint32_t DESIGN_FLAG_VERSIONS = 1u;
constexpr std::uint32_t DESIGN_FLAG_HIDDEN = 2u;

/// The design interface shared by every template kind.
class CDesign {
public:
    virtual ~CDesign();

    virtual int GetKind() const = 0;
    virtual bool UsesAbstractUnits() const = 0;
    virtual bool KindFlag() const = 0;
    virtual bool IsEmbeddedKind() const = 0;
    virtual bool SupportsCutMarks() const = 0;
    virtual bool HasMainImage() const { return true; }
    virtual bool SupportsOrientationVersions() const { return false; }
    virtual bool ReservedFlag() const { return false; }
    virtual bool HasOrientationVersions() const { return false; }
    /// The base throws E_FAIL ("Design" 130, 131, 132).
    virtual DesignImagePtr GetCurrentImage(bool forEdit);
    virtual DesignImagePtr GetVersion1Image(bool forEdit);
    virtual DesignImagePtr GetVersion2Image(bool forEdit);
    virtual const CUTMARKS &GetCutMarks() const = 0;
    virtual EXTRA_SIZES GetExtraSizes() const { return EXTRA_SIZES(); }
    virtual std::vector<QString> GetReservedList() const { return {}; }
    virtual std::vector<int> GetReservedVector() const { return {}; }
};

/// An editable design: the designer's windows watch it as an event source, and its modified
/// flag says whether it holds changes not yet saved.
class CDesignInstance : public CDesign, public EventSource {
public:
    virtual bool IsResizable() const { return false; }
    virtual bool IsEditable() const { return false; }
    virtual bool KeepsDefaultSize() const { return false; }
    virtual bool SaveToOwner() { return false; }
    virtual bool IsVersion1Open() const { return false; }
    virtual bool IsVersion2Open() const { return false; }
    virtual void OpenVersion1() {}
    virtual void OpenVersion2() {}
    virtual void SetCutMarks(const CUTMARKS &) {}
    virtual void SetExtraSizes(const EXTRA_SIZES &) {}
    virtual DesignImagePtr GetDefaultImage(bool forEdit) { return nullptr; }
    virtual QString GetVersion1Name() const { return QString(); }
    virtual QString GetVersion2Name() const { return QString(); }

    void FireEvent(Event &event) { Fire(&event); }
    bool IsModified() const { return m_modified; }
    void SetModifiedFlag(bool modified = true) { m_modified = modified; }

private:
    bool m_modified = false;
};

/// The image collection of a template file's "@Images" storage, as the file code uses it.
/// The default is the engine's collection; tests put doubles in its place.
class CDesignImageCollection {
public:
    virtual ~CDesignImageCollection() = default;
    virtual bool Has(const QString &name) const = 0;
    /// Replaces an entry of that name in one step.
    virtual void Add(const QString &name, const std::shared_ptr<jvqImage::IFrameObject> &object) = 0;
    virtual void Remove(const QString &name) = 0;
    /// As components::ImageCollection::Load: for editing or view-only, `arg` 0.
    virtual std::shared_ptr<jvqImage::IFrameObject> Load(const QString &name, components::CollectionLoad mode,
                                                         int arg) const = 0;
};
using DesignCollectionFactory = std::function<std::unique_ptr<CDesignImageCollection>(const std::shared_ptr<IStorage> &)>;
/// Installs a factory (empty restores the engine's collection); returns the previous one.
DesignCollectionFactory SetDesignCollectionFactory(DesignCollectionFactory factory);

class CDesignTemplate : public CDesignInstance {
public:
    CDesignTemplate();
    ~CDesignTemplate() override;

    bool UsesAbstractUnits() const override;
    bool KindFlag() const override;
    bool IsEmbeddedKind() const override;
    bool SupportsCutMarks() const override;
    bool HasMainImage() const override;
    bool SupportsOrientationVersions() const override;
    bool HasOrientationVersions() const override { return m_hasVersions; }
    DesignImagePtr GetCurrentImage(bool forEdit) override;
    DesignImagePtr GetVersion1Image(bool forEdit) override;
    DesignImagePtr GetVersion2Image(bool forEdit) override;
    const CUTMARKS &GetCutMarks() const override { return m_cutMarks; }
    EXTRA_SIZES GetExtraSizes() const override { return m_extraSizes; }

    bool IsResizable() const override { return true; }
    bool IsEditable() const override { return true; }
    bool KeepsDefaultSize() const override { return m_madeNew; }
    bool IsVersion1Open() const override { return m_currentVersion == 1; }
    bool IsVersion2Open() const override { return m_currentVersion == 2; }
    void OpenVersion1() override;
    void OpenVersion2() override;
    /// Nothing for an equal set; else takes it, marks it changed and the template modified.
    void SetCutMarks(const CUTMARKS &set) override;
    void SetExtraSizes(const EXTRA_SIZES &set) override;
    DesignImagePtr GetDefaultImage(bool forEdit) override;
    QString GetVersion1Name() const override;
    QString GetVersion2Name() const override;

    /// Two duplicates of the default image become the versions, version 1 open. Without a
    /// default image: ComError E_POINTER.
    void MakeOrientationVersions();
    /// Back to one image: a duplicate of version 1 (or 2). A kept version never loaded:
    /// CMyException E_POINTER, nothing changed.
    void DiscardVersionsKeepFirst();
    void DiscardVersionsKeepSecond();

    bool IsOpen() const { return m_isOpen; }
    QString GetPathName() const { return m_file.path; }
    const DESIGN_PATH &GetFile() const { return m_file; }
    bool IsReadOnly() const { return m_readOnly; }
    bool IsOpenedForEdit() const { return m_openedForEdit; }
    GUID GetDesignId() const { return m_designId; }
    std::uint32_t GetSaveCount() const { return m_saveCount; }
    int CurrentVersion() const { return m_currentVersion; }

    // File operations.
    /// A fresh template of the object's kind at the kind's default size.
    bool New();
    /// Reads the file; a file of another kind, a hidden one, or one whose header and images
    /// disagree is refused with E_FILE_INVALID and the template stays as it was.
    void Load(const DESIGN_PATH &path, bool forEdit);
    bool OpenWithDialog(QWidget *parent, bool forEdit);
    /// True when every part was written: the file changes only then, as one commit.
    bool Save(QWidget *parent);
    /// Writes a new file through a temporary one renamed over the target at the end.
    bool SaveAs(QWidget *parent);
    bool Close();
    bool ShowFileDialog(QWidget *parent, const QString &title, bool forSave, DESIGN_PATH &out) const;

    /// The root storage is open while at least one user holds it.
    void AcquireStorage(bool transacted = false);
    void ReleaseStorage();
    std::shared_ptr<IStorage> GetStorage() const { return m_storage; }

    // The header texts; the properties dialog edits them.
    QString description;
    QString key;
    QString priceCode;
    QString sizeCode;

private:
    struct LoadedContent;
    DesignImagePtr HandOutImage(int which, bool forEdit);
    DesignImagePtr LoadImage(const QString &name, bool forEdit);
    void DiscardVersions(bool keepFirst);
    DESIGN_HEADER MakeHeader();
    void LoadContent(IStorage &storage, const QString &path, LoadedContent &content, bool forEdit) const;
    bool RunSaveParts(const std::function<void()> &parts);
    bool SaveContent(IStorage &storage);
    bool SaveInPlace();
    bool SaveContentAs(IStorage &target, IStorage &source);
    void WriteImages(IStorage &storage);
    void WriteImagesAs(IStorage &target, IStorage &source);
    bool SaveToNewFile(const QString &target, IStorage *source);

    DESIGN_PATH m_file;
    GUID m_designId;
    std::uint32_t m_saveCount = 0;
    bool m_isOpen = false;
    bool m_madeNew = false;
    bool m_openedForEdit = true;
    bool m_readOnly = false;
    CUTMARKS m_cutMarks;
    EXTRA_SIZES m_extraSizes;
    std::shared_ptr<IStorage> m_storage;
    int m_storageUseCount = 0;
    int m_currentVersion = 0;
    bool m_hasVersions = false;
    DesignImagePtr m_defaultImage;
    DesignImagePtr m_version1Image;
    DesignImagePtr m_version2Image;
};

/// Holds a template's storage for a scope.
class CDesignStorageHolder {
public:
    explicit CDesignStorageHolder(CDesignTemplate &design, bool transacted = false) : m_design(design)
    {
        m_design.AcquireStorage(transacted);
    }
    ~CDesignStorageHolder() { m_design.ReleaseStorage(); }
    CDesignStorageHolder(const CDesignStorageHolder &) = delete;
    CDesignStorageHolder &operator=(const CDesignStorageHolder &) = delete;

private:
    CDesignTemplate &m_design;
};

// The ten kinds. Kind 3 has no class.
#define QV_DESIGN_KIND_CLASS(Name, Kind)                                                           \
    class Name : public CDesignTemplate {                                                          \
    public:                                                                                        \
        int GetKind() const override { return Kind; }                                              \
    };
QV_DESIGN_KIND_CLASS(CDesignPackLayout, 0)
QV_DESIGN_KIND_CLASS(CDesignPackPlate, 1)
QV_DESIGN_KIND_CLASS(CDesignPackPlateSized, 2)
QV_DESIGN_KIND_CLASS(CDesignGroup, 4)
QV_DESIGN_KIND_CLASS(CDesignCompositePage, 5)
QV_DESIGN_KIND_CLASS(CDesignCompositeBlock, 6)
QV_DESIGN_KIND_CLASS(CDesignCompositeBoard, 7)
QV_DESIGN_KIND_CLASS(CDesignSubjectStrip, 8)
QV_DESIGN_KIND_CLASS(CDesignFolderHeader, 9)
QV_DESIGN_KIND_CLASS(CDesignSheetLayout, 10)
#undef QV_DESIGN_KIND_CLASS

/// A new template of the kind; null for 3 and for any kind outside 0 to 10.
std::shared_ptr<CDesignTemplate> CreateDesignOfKind(int kind);
/// The kind's file extension without the dot ("cpt", "cst", "cbt"), empty for the others.
QString DesignKindExtension(int kind);

// Template files. Failures to read one are CMyExceptions whose text names the file (path).
DESIGN_HEADER ReadDesignHeader(IStorage &storage, const QString &path);
void WriteDesignHeader(IStorage &storage, const DESIGN_HEADER &header);
/// Any failure: E_FILE_INVALID ("Design" 44).
void ReadDesignHeaderFromPath(DESIGN_HEADER &out, const QString &path);
/// A template of the header's kind loaded from the file; hidden templates and kinds without
/// a class are refused with E_FILE_INVALID.
std::shared_ptr<CDesignTemplate> OpenDesignFile(const DESIGN_PATH &path, bool forEdit);
/// For viewing; null on any failure.
std::shared_ptr<CDesignTemplate> OpenDesignFileQuietly(const QString &path);
std::shared_ptr<CDesignTemplate> NewDesignOfKind(int kind);
std::shared_ptr<CDesignTemplate> OpenDesignOfKind(int kind, QWidget *parent, bool forEdit);
std::shared_ptr<CDesignTemplate> OpenDesignWithDialog(QWidget *parent, bool forEdit);
/// Shows the failure of a template Open being handled now (call it in a catch block). The
/// reader's errors name the file and say why (damaged, or the system's words for what kept
/// it from being opened), then where they were raised; an archive error that escaped it gets
/// the damaged-file words, not the archive's exception.
void ReportTemplateOpenFailure() noexcept;
/// Runs an Open of a template file and shows its failure as ReportTemplateOpenFailure does.
/// False when it failed.
template <class Work>
bool ReportingTemplateOpen(Work &&work) noexcept
{
    try {
        work();
        return true;
    } catch (...) {
        ReportTemplateOpenFailure();
        return false;
    }
}
/// The template file dialog of a kind (-1: all templates). Remembers the last folder and,
/// for kind -1, the last filter for the whole run.
bool ShowTemplateFileDialog(QWidget *parent, const QString &title, int kind, bool forSave, DESIGN_PATH &out);
/// The MFC filter text the dialog uses for a kind.
QString DesignFileFilter(int kind);
/// Forgets the remembered folder and filter (tests).
void ResetTemplateFileDialogMemory();

// The text object a design image keeps for unfeatured subjects ("unfeatured-text").
std::shared_ptr<jvqImage::TextObject> GetUnfeaturedTextObject(const std::shared_ptr<jvqImage::IFrameObject> &designImage);
std::shared_ptr<jvqImage::TextObject> CreateDefaultUnfeaturedText();
/// The font record the default object is given: 96 bytes, height 256, "Times New Roman".
jvqImage::FONT_RECORD DefaultUnfeaturedFontRecord();
/// Null removes the attribute.
void SetUnfeaturedTextObject(const std::shared_ptr<jvqImage::IFrameObject> &designImage,
                             const std::shared_ptr<jvqImage::TextObject> &text);
void RemoveImageAttribute(const std::shared_ptr<jvqImage::IFrameObject> &object, const QString &name);
