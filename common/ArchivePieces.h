#pragma once
// Record streams written to their compound-file stream a piece at a time, as they are made, in
// place of being built whole in memory and written after: a large job's streams are tens of
// megabytes, and memory of that size fresh from the system costs the kernel a mapping and a
// clearing of every page. The pieces are of one size and come from a small store the process
// keeps, so a save writes through memory that an earlier save has already touched. Only writes
// take pieces: memory kept while a job is read would stay beside the records the read makes.
//
// The bytes that reach a stream are those a memory archive given the same writes would hold,
// written from the stream's start, and the stream is cut after them (as WriteWholeStream does).
// A write that fails throws the stream's error; what reached the stream before it stays there
// (uncommitted: a job's save commits only once all its streams are written).

#include "common/Archive.h"
#include "common/WorkerPool.h"
#include "platform/storage/Storage.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace jvq {

// The size of a piece: one write of it is one write of the compound file, not joined to others.
constexpr std::uint32_t kArchivePieceBytes = 1u << 20;

// A piece of kArchivePieceBytes from the process's store (one kept, else a new one); throws
// std::bad_alloc when there is no memory.
std::uint8_t *TakeArchivePiece();
// A piece back into the store, which keeps a few (kKeptArchivePieces) and frees the rest.
void GiveArchivePiece(std::uint8_t *piece);
constexpr int kKeptArchivePieces = 32;
// How many pieces the store keeps now.
std::size_t KeptArchivePieces();

// Where a piece writer's pieces go: Emit takes a piece holding bytes bytes (and owns it from then
// on, also when it throws) and returns the piece the writer goes on in (the same one, or another
// from the store), or null after the last one.
class ArchivePieceSink {
public:
    virtual ~ArchivePieceSink() = default;
    virtual std::uint8_t *Emit(std::uint8_t *piece, std::uint32_t bytes, bool last) = 0;
};

// A write-only archive over pieces: each piece, once full, goes to the sink. Reads, seeks and
// lengths are refused (std::logic_error "Archive Write Only"): the records written this way are
// written from start to end.
class TArchivePieceWriter final : public Archive {
public:
    explicit TArchivePieceWriter(ArchivePieceSink &sink);
    ~TArchivePieceWriter() override;
    TArchivePieceWriter(const TArchivePieceWriter &) = delete;
    TArchivePieceWriter &operator=(const TArchivePieceWriter &) = delete;

    std::uint32_t Read(void *buffer, std::uint32_t count) override;
    std::uint32_t Write(const void *buffer, std::uint32_t count) override;
    bool IsReadWrite() const override { return true; }
    std::int32_t Seek(std::int32_t offset, std::int32_t origin) override;
    std::int64_t SetLength(std::uint32_t length) override;

    // Hands the last piece, if it holds anything, to the sink. Returns every byte written.
    std::uint64_t Finish();

private:
    void Emit(bool last);

    ArchivePieceSink &m_sink;
    std::uint64_t m_emitted = 0;
};

// Writes what fill writes to the archive it is given into stream, from its start, a piece at a
// time, and cuts the stream after it.
void WriteStreamInPieces(const std::shared_ptr<IStream> &stream, const std::function<void(Archive &)> &fill);
// The same into the stream open gives, which is called once the first piece is full or fill has
// returned: a fill that throws before (a record refused before it is written) leaves the file
// untouched, without even the stream made.
void WriteStreamInPieces(const std::function<std::shared_ptr<IStream>()> &open,
                         const std::function<void(Archive &)> &fill);

// Streams made on the worker pool and written in a fixed order by the thread that adds them:
// each stream's records are made by jobs of the pool into pieces (one job, or one a segment
// when the stream is added in segments), which the writing thread writes into the stream as they
// come (WriteNext), segment after segment and stream after stream in the order added, so the
// file's elements are written in the same order as ever. The job being written runs at most
// kAheadPieces ahead of its writing; the jobs after it hold at most about kLeadPieces made
// between them (one more each), the earlier jobs first: a job goes on only while the jobs from
// the one being written to it hold fewer. A save's memory in pieces is so bounded whatever the
// job's size. A job the pool has not started when its turn comes is run by the writing thread
// itself, straight into its stream. Jobs only read what they write out: what they read must stay
// unchanged until each has been written, or the set is gone.
//
// The set's end (a write that threw, or the set going unwritten) stops every job still running
// and waits for them.
class ArchiveStreamSink;

class OrderedStreamWrites {
public:
    static constexpr std::size_t kAheadPieces = 3;
    static constexpr std::size_t kLeadPieces = 24;

    OrderedStreamWrites();
    ~OrderedStreamWrites();
    OrderedStreamWrites(const OrderedStreamWrites &) = delete;
    OrderedStreamWrites &operator=(const OrderedStreamWrites &) = delete;

    // Starts making a stream with fill on the pool; its turn comes after those added before it.
    void Add(std::function<void(Archive &)> fill);
    // The same for a stream of segments, each made by a job of its own: the stream holds what
    // the first writes, then what the second writes, and so on.
    void Add(std::vector<std::function<void(Archive &)>> segments);
    // Writes the next stream in turn into stream (from its start, cut after it), waiting for its
    // pieces; rethrows what its job threw.
    void WriteNext(const std::shared_ptr<IStream> &stream);

private:
    struct Shared;
    struct Build;
    void StopAll();
    // Writes build's pieces into sink (or makes them there, when no job has started it); returns
    // how many bytes it wrote.
    std::uint64_t WriteBuild(Build &build, ArchiveStreamSink &sink);

    std::shared_ptr<Shared> m_shared;
    std::vector<std::shared_ptr<Build>> m_builds;
    std::vector<std::unique_ptr<PoolTask>> m_tasks;
    std::vector<std::size_t> m_streamEnds; // each stream's jobs end before this place of m_builds
    std::size_t m_next = 0;                // the next stream to write
};

} // namespace jvq
