/*
 * Turns what a document fires into plain lines of text, and answers its questions about images
 * from two maps, so that tests can compare strings and sets. The log attaches itself to the
 * document when it is made; from then on each event passes through OnEvent, which notes the
 * modified state and stores the text built by Describe. The image double is independent of the log
 * and is filled through Add, which keeps its two maps in step.
 */
#pragma once
// Helpers of the folder, subject and details tests: a sink that names the folder, subject,
// definition and match events it sees (with the modified flag at that moment), and an image
// store double.
#include "document/Document.h"
#include "document/DocumentFoldersEvents.h"
#include "document/DocumentImageLookup.h"
#include "document/MatchEvents.h"
#include "document/details/DetailsEvents.h"

#include <QStringList>

#include <map>

namespace folderstest {

class FolderEventLog : public EventSink
{
public:
    explicit FolderEventLog(CTheDocument &doc) : m_doc(doc) { doc.Attach(this); }

    /// Event names, each with its ids in parentheses ("RemoveFolderEvent(F2)").
    QStringList names;
    /// True when any event arrived while the job was already marked modified.
    bool modifiedDuring = false;

    int32_t OnEvent(EventSource *, Event *e) override
    {
        // The flag stays set once raised, so a single early event decides it. Call Clear after the
        // set-up to judge only the events that follow.
        if (m_doc.IsModified())
            modifiedDuring = true;
        names << Describe(e);
        return 0;
    }

    // Leaves the log attached, so recording goes on with the next event.
    void Clear()
    {
        names.clear();
        modifiedDuring = false;
    }

    static QString Describe(Event *e)
    {
// Each of these macros becomes an if that returns at the first match. The order of the lines below
// therefore decides the name wherever an event would satisfy two of them, and an event that
// satisfies none becomes "other".
#define QV_ID1(E, a)                                                                                                  \
    if (auto *x = EventAs<E>(e))                                                                                      \
        return QStringLiteral(#E "(") + x->a + QLatin1Char(')');
// The ids are joined by a comma without a space, as in "ItemFolderEvent(S1,F2)"; expected texts
// must be written the same way.
#define QV_ID2(E, a, b)                                                                                               \
    if (auto *x = EventAs<E>(e))                                                                                      \
        return QStringLiteral(#E "(") + x->a + QLatin1Char(',') + x->b + QLatin1Char(')');
#define QV_NONE(E)                                                                                                    \
    if (IsEventOf<E>(e))                                                                                              \
        return QStringLiteral(#E);
        QV_ID1(AddFolderEvent, id)
        QV_ID1(RemoveFolderEvent, id)
        QV_ID1(RenameFolderEvent, id)
        QV_ID1(FolderChangedEvent, id)
        if (auto *x = EventAs<MoveFolderEvent>(e))
            return QStringLiteral("MoveFolderEvent(%1,%2,%3)").arg(x->id, x->oldParent, x->newParent);
        QV_NONE(FolderEvent)
        QV_NONE(FolderMultipleBeginEvent)
        QV_NONE(FolderMultipleEndEvent)
        QV_ID1(AddItemEvent, id)
        QV_ID1(RemoveItemEvent, id)
        QV_ID1(ChangeItemEvent, id)
        QV_ID1(ItemRetouchChangeEvent, id)
        QV_ID2(ItemFolderEvent, id, folder)
        QV_ID2(ItemAddFolderEvent, id, folder)
        QV_ID2(ItemRemoveFolderEvent, id, folder)
        QV_ID2(ItemRelationshipEvent, id, name)
        QV_ID2(ItemAddRelationshipEvent, id, name)
        QV_ID2(ItemSetRelationshipEvent, id, name)
        QV_ID2(ItemRemoveRelationshipEvent, id, name)
        QV_NONE(ItemEvent)
        QV_ID1(MatchChangedEvent, id)
        QV_NONE(DetailFileFieldsChangedEvent)
        QV_NONE(DetailFoldersFieldsChangedEvent)
        QV_NONE(DetailItemsFieldsChangedEvent)
        QV_NONE(DetailImagesFieldsChangedEvent)
        QV_NONE(DetailFoldersTagsChangedEvent)
        QV_NONE(DetailItemsTagsChangedEvent)
        QV_NONE(DetailImagesTagsChangedEvent)
        QV_NONE(DetailFieldsChangedEvent)
        QV_NONE(DetailTagsChangedEvent)
#undef QV_ID1
#undef QV_ID2
#undef QV_NONE
        return QStringLiteral("other");
    }

private:
    // A reference that is read on every event, so the document must be alive for as long as events
    // can arrive.
    CTheDocument &m_doc;
};

/// Images by number ("I" + number) for the numbers given; references "@n" or "In".
class FakeImages : public IJobImageLookup
{
public:
    std::map<std::int32_t, QString> byNumber;
    std::map<QString, std::set<QString>> poses;

    void Add(std::int32_t number, std::set<QString> imagePoses = {})
    {
        // Add(7) makes the id "I7" and enters it in both maps. The entry in poses is made even for
        // an empty set, because existence by id is looked up there; adding 7 again replaces its
        // poses.
        const QString id = QStringLiteral("I%1").arg(number);
        byNumber[number] = id;
        poses[id] = std::move(imagePoses);
    }

    QString GetImageIdByNumber(std::int32_t number) override
    {
        const auto it = byNumber.find(number);
        return it == byNumber.end() ? QString() : it->second;
    }
    bool ImageReferenceExists(const QString &reference) override
    {
        // "@7" asks for number 7. Text that is no number is read as 0 by toInt, so "@x" exists
        // only if image 0 was added.
        if (reference.startsWith(QLatin1Char('@')))
            return byNumber.count(reference.mid(1).toInt()) != 0;
        return poses.count(reference) != 0;
    }
    std::set<QString> GetImagePoses(const QString &image) override
    {
        const auto it = poses.find(image);
        // An unknown image and a known one without poses both give an empty set;
        // ImageReferenceExists tells them apart.
        return it == poses.end() ? std::set<QString>() : it->second;
    }
};

} // namespace folderstest
