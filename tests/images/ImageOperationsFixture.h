#pragma once
// A job for the image operations' tests: pictures stored as real images, the shared import
// state and image defaults reset, and a sink that writes down image and match events in
// order, match events with the image number their row holds when the event arrives.

#include "ImageJobFixture.h"
#include "document/MatchEvents.h"
#include "document/MatchTable.h"
#include "images/ImageDefaults.h"
#include "images/ImageLinkEvents.h"
#include "images/ImportState.h"
#include "images/JobImageOperations.h"
#include "images/JobImages.h"
#include "images/JobStoredBitmaps.h"

#include <QStringList>

namespace imageops {

class EventLog : public EventSink
{
public:
    explicit EventLog(CTheDocument &doc) : m_doc(doc) { doc.Attach(this); }
    ~EventLog() override { m_doc.Detach(this); }

    std::int32_t OnEvent(EventSource *, Event *e) override
    {
        if (auto *image = dynamic_cast<ImageEvent *>(e)) {
            lines << QStringLiteral("%1 %2").arg(Name(e)).arg(image->number);
            ids << image->id;
        } else if (auto *match = dynamic_cast<MatchEvent *>(e)) {
            CMatchTable &table = m_doc.GetMatchTable();
            const bool present = table.Find(match->id).valid;
            lines << QStringLiteral("%1 %2").arg(Name(e)).arg(present ? table.Lookup(match->id).number : -1);
            ids << match->id;
        } else if (auto *stop = dynamic_cast<ImageImportStopEvent *>(e)) {
            lines << QStringLiteral("ImportStop %1").arg(stop->completed);
            ids << QString();
        } else if (dynamic_cast<ImageImportStartEvent *>(e)) {
            lines << QStringLiteral("ImportStart");
            ids << QString();
        } else if (dynamic_cast<MatchImageAddedEvent *>(e)) {
            lines << QStringLiteral("MatchImageAdded %1").arg(static_cast<MatchImageAddedEvent *>(e)->number);
            ids << QString();
        } else if (auto *folder = dynamic_cast<ImageForFolderEvent *>(e)) {
            lines << QStringLiteral("ImageForFolder %1 %2").arg(folder->folder, folder->image);
            ids << folder->image;
        } else if (auto *select = dynamic_cast<ImageSelectEvent *>(e)) {
            lines << QStringLiteral("Select %1").arg(select->form);
            ids << select->id;
        }
        return 0;
    }

    QStringList Only(const QString &prefix) const
    {
        QStringList out;
        for (const QString &line : lines)
            if (line.startsWith(prefix))
                out << line;
        return out;
    }

    void Clear()
    {
        lines.clear();
        ids.clear();
    }

    QStringList lines;
    QStringList ids;

private:
    static QString Name(Event *e)
    {
        QString name = QString::fromLatin1(typeid(*e).name());
        // Itanium names: digits of the length, then the class name.
        while (!name.isEmpty() && name[0].isDigit())
            name.remove(0, 1);
        name.remove(QStringLiteral("Event"));
        name.remove(QStringLiteral("Image"));
        return name;
    }
    CTheDocument &m_doc;
};

struct OpsJob : imagejob::ImageJob {
    OpsJob()
    {
        ResetImportState();
        ImageDefaults::Instance().Reset();
    }
    ~OpsJob() { ResetImportState(); ImageDefaults::Instance().Reset(); }

    /// A stored picture of that size, not yet an image of the job.
    QString Store(int w = 8, int h = 6)
    {
        return JobStoredBitmaps::Of(*doc).CreateImageBitmaps(imagejob::Picture(w, h), false, {}).id;
    }

    /// Appends n images, each a picture of width 8 + number, each with its match row.
    void Fill(int n)
    {
        for (int i = 0; i < n; ++i) {
            const int number = JobImageOperations::Of(*doc).GetImageCount() + 1;
            JobImageOperations::Of(*doc).InsertImage(-1, Store(8 + number, 6), QStringLiteral("img%1.jpg").arg(number),
                                                     false, {});
        }
    }

    /// "number:file name" of every image in list order.
    QStringList Layout()
    {
        QStringList out;
        CImagesList &list = JobImages::Of(*doc).GetImagesList();
        for (int i = 0; i < list.GetCount(); ++i)
            out << QStringLiteral("%1:%2").arg(list.GetAt(i)->number).arg(list.GetAt(i)->fileName);
        return out;
    }

    /// The image numbers of the match table's rows in table order (0 for rows without).
    std::vector<std::int32_t> RowNumbers()
    {
        std::vector<std::int32_t> out;
        CMatchTable &table = doc->GetMatchTable();
        for (auto it = table.Begin(); it.valid; it = table.Next(it))
            out.push_back(table.GetAt(it).number);
        return out;
    }

    int DraftWidth(const QString &id)
    {
        const auto bitmap = JobStoredBitmaps::Of(*doc).ReadStoredBitmap(id, false);
        return bitmap ? bitmap->GetImage().width() : -1;
    }
};

/// The id of the image with the number.
inline QString Id(OpsJob &job, int number)
{
    return JobImages::Of(*job.doc).GetImagesList().GetByNumber(number)->id;
}

/// The match row that holds the image with the number.
inline QString RowOf(OpsJob &job, int number)
{
    CMatchTable &table = job.doc->GetMatchTable();
    return table.GetAt(table.FindImage(number)).id;
}

inline void SetPoses(OpsJob &job, const QString &row, const QString &poses)
{
    CMatchTable::MATCH match = job.doc->GetMatchTable().Lookup(row);
    match.poses = poses;
    job.doc->GetMatchTable().Set(row, match);
}

inline QString Poses(OpsJob &job, const QString &row)
{
    return job.doc->GetMatchTable().Lookup(row).poses;
}

} // namespace imageops
