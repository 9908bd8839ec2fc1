#pragma once
// Damaged copies of a job file, each put through what a user does with a job: every stream of
// the file (below the root, at any depth) is damaged one way at a time, by flipping one byte
// (all its bits) or cutting the stream short, in a copy of the file. Each copy must either be
// refused by Open with the invalid-file or newer-version message, or open read only naming what
// the job lacks, or open, take an edit (a
// folder removed with its subtree, which must succeed, and a subject added, which a damaged
// job may refuse whole), save and open again. Every bracket of
// bulk events that opens must close.
//
// The test runs a sample of the variants; bench_make_job --probe runs all of them.
#include "bench/make_job/JobGenerator.h"
#include "common/MyException.h"
#include "document/DocumentFoldersEvents.h"
#include "document/DocumentStrings.h"
#include "document/MatchEvents.h"
#include "platform/storage/Storage.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

namespace jobprobe {

struct StreamBytes {
    QStringList path; // storage names, then the stream's name
    QByteArray bytes;
};

inline void CollectStreams(IStorage &storage, QStringList prefix, std::vector<StreamBytes> &out)
{
    std::vector<STATSTG> elements;
    if (FAILED(storage.EnumElements(elements)))
        return;
    for (const STATSTG &e : elements) {
        QStringList path = prefix;
        path << e.name;
        if (e.type == STGTY_STREAM) {
            std::shared_ptr<IStream> s;
            if (FAILED(storage.OpenStream(e.name, STGM_READ | STGM_SHARE_EXCLUSIVE, s)))
                continue;
            QByteArray bytes(qsizetype(e.size), '\0');
            std::uint32_t got = 0;
            s->Read(bytes.data(), std::uint32_t(bytes.size()), &got);
            bytes.resize(qsizetype(got));
            out.push_back({path, bytes});
        } else {
            std::shared_ptr<IStorage> sub;
            if (SUCCEEDED(storage.OpenStorage(e.name, STGM_READ | STGM_SHARE_EXCLUSIVE, sub)))
                CollectStreams(*sub, path, out);
        }
    }
}

/// Every stream of the job file at path with its bytes.
inline std::vector<StreamBytes> StreamsOf(const QString &path)
{
    std::vector<StreamBytes> out;
    std::shared_ptr<IStorage> root;
    if (SUCCEEDED(StgOpenStorage(path, STGM_READ | STGM_SHARE_DENY_WRITE, root)))
        CollectStreams(*root, {}, out);
    return out;
}

/// Replaces one stream's bytes in the compound file at path; false when that fails.
inline bool PutStream(const QString &path, const QStringList &streamPath, const QByteArray &bytes)
{
    std::shared_ptr<IStorage> root;
    if (FAILED(StgOpenStorage(path, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root)))
        return false;
    std::shared_ptr<IStorage> at = root;
    for (int i = 0; i + 1 < streamPath.size(); ++i) {
        std::shared_ptr<IStorage> sub;
        if (FAILED(at->OpenStorage(streamPath[i], STGM_READWRITE | STGM_SHARE_EXCLUSIVE, sub)))
            return false;
        at = sub;
    }
    std::shared_ptr<IStream> s;
    if (FAILED(at->OpenStream(streamPath.back(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, s)))
        return false;
    std::uint32_t written = 0;
    if (!bytes.isEmpty() && FAILED(s->Write(bytes.constData(), std::uint32_t(bytes.size()), &written)))
        return false;
    if (FAILED(s->SetSize(std::uint64_t(bytes.size()))))
        return false;
    s.reset();
    at.reset();
    return SUCCEEDED(root->Commit(STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE));
}

/// Counts the bulk brackets that open and close.
class BracketCounter : public EventSink
{
public:
    std::int32_t OnEvent(EventSource *, Event *e) override
    {
        if (dynamic_cast<FolderMultipleBeginEvent *>(e) || dynamic_cast<ItemMultipleBeginEvent *>(e)
            || dynamic_cast<MatchMultipleBeginEvent *>(e))
            ++open;
        else if (dynamic_cast<FolderMultipleEndEvent *>(e) || dynamic_cast<ItemMultipleEndEvent *>(e)
                 || dynamic_cast<MatchMultipleEndEvent *>(e))
            --open;
        return 0;
    }
    int open = 0;
};

enum class Outcome { Refused, Named, Kept, Failed };

struct Tally {
    int refused = 0;
    int named = 0; // opened read only, naming what the job lacks
    int kept = 0;
    int editRefused = 0;
    QStringList failures;
};

/// Opens the (damaged) job at path, edits, saves and reopens it; what happened, with the
/// reason of a failure in why.
inline Outcome TryJob(const QString &path, QString &why, bool &editRefused)
{
    editRefused = false;
    HeadlessJobApplication app;
    app.filesPath = QFileInfo(path).absolutePath();
    {
        CTheDocument doc(&app);
        BracketCounter brackets;
        doc.Attach(&brackets);
        try {
            if (!doc.OpenFile(path, false)) {
                why = QStringLiteral("open refused without a reason");
                return Outcome::Failed;
            }
        } catch (const CMyException &e) {
            const QString text = e.message();
            if (e.hr() == E_FILE_INVALID
                && (text == DocumentString(DocStr::FileInvalid) || text == DocumentString(DocStr::FileTooNew)))
                return Outcome::Refused;
            why = QStringLiteral("open: %1").arg(text);
            return Outcome::Failed;
        } catch (const std::exception &e) {
            why = QStringLiteral("open threw: %1").arg(QString::fromUtf8(e.what()));
            return Outcome::Failed;
        }
        if (doc.IsReadOnly()) {
            if (doc.MissingParts().isEmpty()) {
                why = QStringLiteral("opened read only without naming what it lacks");
                return Outcome::Failed;
            }
            doc.CloseFile();
            doc.Detach(&brackets);
            return Outcome::Named;
        }
        // Every folder a job opens with can be removed: one that cannot is a damage the open
        // let through, and the user could never get rid of it.
        try {
            const ID_LIST top = doc.GetSubFolderIds(QString());
            if (!top.empty())
                doc.RemoveFolder(top.At(0));
        } catch (const std::exception &e) {
            why = QStringLiteral("a folder that cannot be removed: %1").arg(QString::fromUtf8(e.what()));
            return Outcome::Failed;
        }
        try {
            doc.AddItem(QString(), QStringLiteral("probe"), CDetailsValues());
        } catch (const std::exception &) {
            // A damaged job may refuse an edit; it must do so whole.
            editRefused = true;
        }
        if (brackets.open != 0) {
            why = QStringLiteral("%1 bulk bracket(s) left open").arg(brackets.open);
            return Outcome::Failed;
        }
        try {
            doc.SetModified();
            if (!doc.SaveFile()) {
                why = QStringLiteral("save refused");
                return Outcome::Failed;
            }
            doc.CloseFile();
        } catch (const std::exception &e) {
            why = QStringLiteral("save threw: %1").arg(QString::fromUtf8(e.what()));
            return Outcome::Failed;
        }
        doc.Detach(&brackets);
    }
    try {
        CTheDocument again(&app);
        if (!again.OpenFile(path, true)) {
            why = QStringLiteral("reopen refused");
            return Outcome::Failed;
        }
        again.CloseFile();
    } catch (const std::exception &e) {
        why = QStringLiteral("reopen threw: %1").arg(QString::fromUtf8(e.what()));
        return Outcome::Failed;
    }
    return Outcome::Kept;
}

/// Runs the variants of every stream of the job at base: the flip of every stride-th byte and
/// the cut at every stride-th length (stride 1: all of them), each on a fresh copy at work.
/// With slices above 1 it runs only the variants whose place in that sequence leaves remainder
/// slice when divided by slices: the slices 0 .. slices - 1 together run every variant once.
inline Tally Probe(const QString &base, const QString &work, int stride,
                   const std::function<void(int done, int total)> &progress = {}, int slice = 0, int slices = 1)
{
    Tally tally;
    const std::vector<StreamBytes> streams = StreamsOf(base);
    int all = 0;
    for (const StreamBytes &s : streams)
        all += 2 * int((s.bytes.size() + stride - 1) / stride);
    const int total = (all - slice + slices - 1) / slices;
    int place = -1;
    auto mine = [&] { return ++place % slices == slice; };
    int done = 0;
    auto run = [&](const StreamBytes &s, const QByteArray &variant, const QString &what) {
        QFile::remove(work);
        if (!QFile::copy(base, work) || !PutStream(work, s.path, variant)) {
            tally.failures << QStringLiteral("%1 %2: the damaged copy could not be made").arg(s.path.join('/'), what);
            return;
        }
        QString why;
        bool editRefused = false;
        switch (TryJob(work, why, editRefused)) {
        case Outcome::Refused:
            ++tally.refused;
            break;
        case Outcome::Named:
            ++tally.named;
            break;
        case Outcome::Kept:
            ++tally.kept;
            tally.editRefused += editRefused ? 1 : 0;
            break;
        case Outcome::Failed:
            tally.failures << QStringLiteral("%1 %2: %3").arg(s.path.join('/'), what, why);
            break;
        }
        if (progress)
            progress(++done, total);
    };
    for (const StreamBytes &s : streams) {
        for (qsizetype i = 0; i < s.bytes.size(); i += stride) {
            if (!mine())
                continue;
            QByteArray flipped = s.bytes;
            flipped[i] = char(~flipped[i]);
            run(s, flipped, QStringLiteral("flip at %1").arg(i));
        }
        for (qsizetype n = 0; n < s.bytes.size(); n += stride) {
            if (mine())
                run(s, s.bytes.left(n), QStringLiteral("cut to %1").arg(n));
        }
    }
    return tally;
}

/// The probe's job: 200 subjects in 20 folders, saved at path.
inline bool MakeProbeJob(const QString &path)
{
    HeadlessJobApplication app;
    app.filesPath = QFileInfo(path).absolutePath();
    CTheDocument doc(&app);
    if (!doc.NewFile())
        return false;
    jobgen::FillJob(doc, 200, 20);
    app.nextSavePath = path;
    const bool saved = doc.SaveFile();
    doc.CloseFile();
    return saved;
}

} // namespace jobprobe
