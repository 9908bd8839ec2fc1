#pragma once
// The fixed table of the job file's parts. Each subsystem that keeps a part of the job
// (images, details, notes, graphics, ...) registers its reader, writer and clear operation at
// its own place; the document calls them in the table's order when it reads, writes and
// clears a job. A place nobody filled is skipped: its elements in an existing file are
// neither read nor rewritten, so a save keeps them as they were.
//
// An upper library keeps its share of the job in a part object (JobPartObject): its state and
// the members that work on it, with its own header in that library. The library registers the
// object's factory with the table (RegisterJobPartObject); each document makes one object of
// each registered type on first use, keeps it for its own life and hands it out by type
// (CTheDocument::Part<T>). The job's close and New reset the object's state through the
// part's clear and newJob steps, not by remaking it.
//
// UI thread only. The process-wide table is filled at start-up; every document copies it
// when it is built, and tests may replace the parts of one document.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include <QString>

class CTheDocument;

/// Places in reading, writing and clearing order.
enum class JobPart : std::size_t {
    Images,        // "@Images-Individual"
    Details,       // "@Details": fields, folders, subjects, links, match table
    Notes,         // "@Notes"
    Graphics,      // "@Graphics"
    Masks,         // "@Masks"
    Backgrounds,   // "@Backgrounds"
    Orders,        // "@Orders"
    Packages,      // "@Packages"
    Payments,      // "@Payments"
    Composites,    // "#Composite"
    ColourProfile, // "@ICM" inside "@Images-Individual"; its reader only resets the slot
    Count
};

/// The bit of the usage record's first reserved field that says a save ran the writer of place.
/// The bits are stored in job files: each keeps its number for ever, whatever the order of the
/// places becomes.
constexpr std::uint32_t JobPartWrittenBit(JobPart place)
{
    switch (place) {
    case JobPart::Images: return 0;
    case JobPart::Details: return 1;
    case JobPart::Notes: return 2;
    case JobPart::Graphics: return 3;
    case JobPart::Masks: return 4;
    case JobPart::Backgrounds: return 5;
    case JobPart::Orders: return 6;
    case JobPart::Packages: return 7;
    case JobPart::Payments: return 8;
    case JobPart::Composites: return 9;
    case JobPart::ColourProfile: return 10;
    case JobPart::Count: break;
    }
    return 31;
}

/// Elements of the job file that a save of this program leaves out when the job has nothing for
/// them (a link table without links, notes never set, no embedded profile), and the storages of
/// the optional parts. The usage record of each save lists those the file holds after it
/// (CTheDocument::USAGE::HeldElements); a file that lacks one its record lists is damaged, also
/// where the part's reader would take it as empty. The values are the bits stored in job files:
/// never renumber or reuse one.
enum class SavedElement : std::uint32_t {
    FolderTree = 0,            // "@Details/@Folders/@Links"
    ImagesFolder = 1,          // "@Details/@Folders/@Links#ImagesFolder"
    FolderImage = 2,           // "@Details/@Folders/@Links#FolderImage"
    SubjectsFolders = 3,       // "@Details/@Folders/@Links#Subjects"
    SubjectsHome = 4,          // "@Details/@Folders/@Links#SubjectsHome"
    SubjectsRelationships = 5, // "@Details/@Folders/@Links#SubjectsRelationships"
    Groups = 6,                // "@Details/@Folders/@Links#Groups"
    CompositesFolder = 7,      // "@Details/@Folders/@Links#Composites"
    Notes = 8,                 // "@Notes"
    Profile = 9,               // "@Images-Individual/@ICM"
    ProfileOldPlace = 10,      // "@ICM" of the root, where older jobs keep it
    Graphics = 11,             // "@Graphics"
    Masks = 12,                // "@Masks"
    Backgrounds = 13,          // "@Backgrounds"
    Composites = 14,           // "#Composite"
    CompositeTweaks = 15,      // "#Composite/@Tweaks"
};

/// An element of the job file that a part's writer makes on every save, also for a job that
/// has nothing of the part: a storage of the root storage and a stream in it, with the words
/// that name each in the message of a damaged job, e.g. "the orders (@Orders)" and "the orders
/// table (@Orders/@Table)".
struct JobPartElement {
    QString storage;
    QString stream;
    QString storageText;
    QString streamText;
};

struct JobPartOps {
    using Step = std::function<void(CTheDocument &)>;
    Step read;
    Step write;
    /// Optional: called for every part, in table order, before the first part is written; may
    /// start on the worker pool work that the part's write takes up. The writers of the parts
    /// before it only read what that work reads.
    Step prepareWrite;
    Step clear;
    /// Called by New while it sets the job up (workspace code in hand), in table order.
    std::function<void(CTheDocument &, const QString &workspaceCode)> newJob;
    /// What write always makes. After the part's reader the document notes each of them the
    /// file lacks (or holds as the other kind), as CTheDocument::NoteMissingPart does; a part
    /// whose reader finds its own elements leaves this empty.
    std::vector<JobPartElement> alwaysWritten;
    /// After a quiet read (which checks a file before the open job closes): what the part read,
    /// handed to the open of the same, unchanged file that follows, so that the open does not
    /// parse it again; null when it hands nothing over. Optional.
    std::function<std::shared_ptr<void>(CTheDocument &)> takeRead;
    /// Reads the part as read does, taking what takeRead gave instead of parsing it. Optional;
    /// needed when takeRead is there.
    std::function<void(CTheDocument &, const std::shared_ptr<void> &)> readPrepared;
};

/// One upper library's part of the job, owned by the document (see above).
class JobPartObject
{
public:
    virtual ~JobPartObject() = default;
};

/// Makes a document's part object; the document outlives it.
using JobPartFactory = std::function<std::unique_ptr<JobPartObject>(CTheDocument &)>;

struct JobPartTable {
    std::array<JobPartOps, std::size_t(JobPart::Count)> parts;
    /// The part objects' factories, by the object's type.
    std::map<std::type_index, JobPartFactory> objects;
    /// After the last reader, and by New: recompute the graphics in use.
    JobPartOps::Step refreshUsedGraphics;
    /// Before the first writer: drop the job graphics nothing uses any more.
    JobPartOps::Step purgeUnusedGraphics;
    /// Merges another job (opened read-only in a temporary document) into the first.
    std::function<void(CTheDocument &target, CTheDocument &other)> merge;

    JobPartOps &operator[](JobPart place) { return parts[std::size_t(place)]; }
    const JobPartOps &operator[](JobPart place) const { return parts[std::size_t(place)]; }
};

/// The table new documents start from.
JobPartTable &DefaultJobParts();

/// Fills one place of the process-wide table.
void RegisterJobPart(JobPart place, JobPartOps ops);

/// Registers the factory of one type of part object in the process-wide table.
void RegisterJobPartObject(std::type_index type, JobPartFactory make);

template <class T>
void RegisterJobPartObject()
{
    RegisterJobPartObject(typeid(T),
                          [](CTheDocument &doc) -> std::unique_ptr<JobPartObject> { return std::make_unique<T>(doc); });
}
