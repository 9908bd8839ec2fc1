#pragma once
// The job's composites: the composite records by key, the page tweaks kept per composite and
// the operations on them, with the "#Composite" storage of the job file. One object per job
// document, made by the document from the part this library registers and reached through
// the job: JobComposites::Of(doc).
//
// The link of each composite to its folder stays in the job's collections
// (JOB_COLLECTIONS::compositesFolder, kept in "@Details"), so a removed folder unlinks its
// composites there. Each change raises its events (composite/DocumentComposite.h) and then
// marks the job modified. The job's close and New empty it through the "#Composite" part.
//
// UI thread only, as the document.

#include "composite/CompositesList.h"
#include "composite/DocumentComposite.h"
#include "document/JobParts.h"

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <memory>

class CTheDocument;
class Event;
namespace jvqImage {
class IFrameObject;
}

class JobComposites : public JobPartObject
{
public:
    /// Made by the job (CTheDocument::Part).
    explicit JobComposites(CTheDocument &doc);
    ~JobComposites() override;
    JobComposites(const JobComposites &) = delete;
    JobComposites &operator=(const JobComposites &) = delete;

    /// The job's composites; throws std::logic_error when the composites part is not registered.
    static JobComposites &Of(CTheDocument &doc);
    static const JobComposites &Of(const CTheDocument &doc);

    ID_LIST GetCompositeKeys() const;
    /// Raises AddCompositeEvent, then what SetCompositeItemsSet raises; returns the new key.
    QString AddComposite(const QString &name, const QString &folder, const CItemsSet &items);
    /// The composite's page tweaks stay stored: keys are never reused.
    void RemoveComposite(const QString &key);
    bool CompositeExists(const QString &key) const;
    COMPOSITE &GetComposite(const QString &key);
    /// Empty when there is no linked folder or it is no longer in the job.
    QString GetCompositeFolder(const QString &key) const;
    QString GetCompositeName(const QString &key);
    void SetCompositeName(const QString &key, const QString &name);
    const CItemsSet &GetCompositeItemsSet(const QString &key);
    void SetCompositeItemsSet(const QString &key, const CItemsSet &items);
    const COMPOSITE_SETTINGS &GetCompositeSettings(const QString &key);
    void SetCompositeSettings(const QString &key, const COMPOSITE_SETTINGS &settings);
    const COMPOSITE_DESIGNS &GetCompositeDesigns(const QString &key);
    /// A different record drops the composite's page tweaks, which no longer fit it.
    void SetCompositeDesigns(const QString &key, const COMPOSITE_DESIGNS &designs);
    std::uint16_t GetCompositeFlags(const QString &key);
    void SetCompositeFlags(const QString &key, std::uint16_t flags);
    /// The folder names from the outermost down to the composite's folder, joined by ", ".
    QString GetCompositeFolderPath(const QString &key);
    QString GetCompositeFullName(const QString &key);
    COMPOSITE_SUBJECTS GetCompositeSubjects(const QString &key);
    /// True when the composite makes a page per featured subject (its page template has two
    /// versions or a main block or free picture placeholder). Decided by the design
    /// catalogue of page templates.
    bool CompositeFeaturesSubject(const QString &key);
    std::int32_t CountCompositeCopies(const QString &key, COMPOSITE_COPIES *copies = nullptr);

    /// Stores the named frames of each tweaked image given (null: that version kept).
    void StorePageTweaks(const QString &key, const std::shared_ptr<jvqImage::IFrameObject> &first,
                         const std::shared_ptr<jvqImage::IFrameObject> &firstTweaked,
                         const std::shared_ptr<jvqImage::IFrameObject> &second,
                         const std::shared_ptr<jvqImage::IFrameObject> &secondTweaked);
    void RemovePageTweaks(const QString &key);
    bool HasPageTweaks(const QString &key) const;
    void ApplyPageTweaks(const QString &key, const std::shared_ptr<jvqImage::IFrameObject> &first,
                         const std::shared_ptr<jvqImage::IFrameObject> &second);

    // ---- "#Composite" in the job file: the part's read, write and clear steps.
    void ReadCompositesPart();
    void WriteCompositesPart();
    void ClearComposites();

private:
    // Announces the changes, then marks the job modified.
    void FireAndMark(std::initializer_list<Event *> events);

    CTheDocument &m_doc;
    CompositesList m_list;
    COMPOSITE_TWEAKS m_tweaks;
};

/// The "#Composite" part in the job file's part table and the JobComposites part itself.
/// Linking the composites registers them; the shell calls this too so that the registration
/// does not depend on what the linker keeps.
void RegisterCompositesJobPart();
