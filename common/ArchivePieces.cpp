#include "common/ArchivePieces.h"

#include "common/ArchiveStream.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace jvq {

namespace {

// The pieces kept for the next writer or reader; never destroyed, so a piece given back while the
// program ends still finds it.
struct PieceStore {
    std::mutex lock;
    std::vector<std::uint8_t *> kept;
};

PieceStore &Store()
{
    static PieceStore *const store = new PieceStore;
    return *store;
}

void CheckPieceCall(HRESULT hr)
{
    if (FAILED(hr))
        ThrowArchiveStreamError(hr);
}

} // namespace

// Pieces written into a stream from its start as they come; the writer goes on in the same piece.
// The stream is opened (by open, when given one) when the first piece comes.
class ArchiveStreamSink final : public ArchivePieceSink {
public:
    explicit ArchiveStreamSink(std::shared_ptr<IStream> stream) : m_stream(std::move(stream)) { Start(); }
    explicit ArchiveStreamSink(const std::function<std::shared_ptr<IStream>()> &open) : m_open(&open) {}

    // Writes bytes bytes of piece; throws the stream's error.
    void Put(const std::uint8_t *piece, std::uint32_t bytes)
    {
        Open();
        if (bytes == 0)
            return;
        std::uint32_t written = 0;
        CheckPieceCall(m_stream->Write(piece, bytes, &written));
        if (written != bytes)
            ThrowArchiveStreamError(STG_E_MEDIUMFULL);
    }

    std::uint8_t *Emit(std::uint8_t *piece, std::uint32_t bytes, bool last) override
    {
        try {
            Put(piece, bytes);
        } catch (...) {
            GiveArchivePiece(piece);
            throw;
        }
        if (!last)
            return piece;
        GiveArchivePiece(piece);
        return nullptr;
    }

    void End(std::uint64_t total)
    {
        Open();
        CheckPieceCall(m_stream->SetSize(total));
    }

private:
    void Start()
    {
        if (!m_stream)
            throw std::invalid_argument("Archive Uninitialized");
        CheckPieceCall(m_stream->Seek(0, STREAM_SEEK_SET, nullptr));
    }

    void Open()
    {
        if (m_stream || !m_open)
            return;
        m_stream = (*m_open)();
        Start();
    }

    std::shared_ptr<IStream> m_stream;
    const std::function<std::shared_ptr<IStream>()> *m_open = nullptr;
};

namespace {

// Thrown inside a job of OrderedStreamWrites whose set has ended; the job stops there.
struct Stopped {};

} // namespace

std::uint8_t *TakeArchivePiece()
{
    {
        PieceStore &store = Store();
        const std::lock_guard held(store.lock);
        if (!store.kept.empty()) {
            std::uint8_t *piece = store.kept.back();
            store.kept.pop_back();
            return piece;
        }
    }
    auto *piece = static_cast<std::uint8_t *>(std::malloc(kArchivePieceBytes));
    if (!piece)
        throw std::bad_alloc();
    return piece;
}

std::size_t KeptArchivePieces()
{
    PieceStore &store = Store();
    const std::lock_guard held(store.lock);
    return store.kept.size();
}

void GiveArchivePiece(std::uint8_t *piece)
{
    if (!piece)
        return;
    {
        PieceStore &store = Store();
        const std::lock_guard held(store.lock);
        if (store.kept.size() < std::size_t(kKeptArchivePieces)) {
            store.kept.push_back(piece);
            return;
        }
    }
    std::free(piece);
}

// ---------------------------------------------------------------------------------------------
// TArchivePieceWriter

TArchivePieceWriter::TArchivePieceWriter(ArchivePieceSink &sink) : m_sink(sink)
{
    m_data = TakeArchivePiece();
    m_capacity = kArchivePieceBytes;
}

TArchivePieceWriter::~TArchivePieceWriter()
{
    GiveArchivePiece(m_data);
}

std::uint32_t TArchivePieceWriter::Read(void *, std::uint32_t)
{
    throw std::logic_error("Archive Write Only");
}

std::int32_t TArchivePieceWriter::Seek(std::int32_t, std::int32_t)
{
    throw std::logic_error("Archive Write Only");
}

std::int64_t TArchivePieceWriter::SetLength(std::uint32_t)
{
    throw std::logic_error("Archive Write Only");
}

std::uint32_t TArchivePieceWriter::Write(const void *buffer, std::uint32_t count)
{
    const auto *p = static_cast<const std::uint8_t *>(buffer);
    std::uint32_t left = count;
    while (left > 0) {
        if (!m_data)
            throw std::logic_error("Archive Write Only"); // a piece went and its error was thrown
        if (m_position == m_capacity)
            Emit(false);
        const std::uint32_t n = std::min(left, m_capacity - m_position);
        std::memcpy(m_data + m_position, p, n);
        m_position += n;
        m_length = m_position;
        p += n;
        left -= n;
    }
    return count;
}

void TArchivePieceWriter::Emit(bool last)
{
    std::uint8_t *const full = m_data;
    const std::uint32_t bytes = m_position;
    m_data = nullptr;
    m_capacity = m_length = m_position = 0;
    m_data = m_sink.Emit(full, bytes, last);
    m_emitted += bytes;
    if (m_data)
        m_capacity = kArchivePieceBytes;
}

std::uint64_t TArchivePieceWriter::Finish()
{
    if (m_data && m_position > 0)
        Emit(true);
    return m_emitted;
}

namespace {

void WriteInPieces(ArchiveStreamSink &sink, const std::function<void(Archive &)> &fill)
{
    TArchivePieceWriter ar(sink);
    fill(ar);
    const std::uint64_t total = ar.Finish();
    sink.End(total);
}

} // namespace

void WriteStreamInPieces(const std::shared_ptr<IStream> &stream, const std::function<void(Archive &)> &fill)
{
    ArchiveStreamSink sink(stream);
    WriteInPieces(sink, fill);
}

void WriteStreamInPieces(const std::function<std::shared_ptr<IStream>()> &open,
                         const std::function<void(Archive &)> &fill)
{
    ArchiveStreamSink sink(open);
    WriteInPieces(sink, fill);
}

// ---------------------------------------------------------------------------------------------
// OrderedStreamWrites

// What the jobs of one set and its writing thread share, under one lock: the jobs, which of them
// is being written, and whether the set has ended.
struct OrderedStreamWrites::Shared {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<const Build *> builds; // every job, in the order written
    std::size_t current = SIZE_MAX;    // the job being written; none before the first
    bool stopped = false;              // the set has ended: every job stops at its next piece
};

struct OrderedStreamWrites::Build final : ArchivePieceSink {
    enum class State { Waiting, Running, Taken };

    Build(std::shared_ptr<Shared> shared, std::size_t index, std::function<void(Archive &)> fill)
        : shared(std::move(shared)), index(index), fill(std::move(fill))
    {
    }

    const std::shared_ptr<Shared> shared;
    const std::size_t index;
    std::function<void(Archive &)> fill;
    std::deque<std::pair<std::uint8_t *, std::uint32_t>> pieces; // made, not yet written
    State state = State::Waiting; // Taken: run by the writing thread, or never to run
    bool ended = false;           // the job has made its last piece, or failed
    std::exception_ptr failure;
    std::uint64_t total = 0;

    ~Build() override
    {
        for (const auto &[piece, bytes] : pieces)
            GiveArchivePiece(piece);
    }

    // The job being written runs at most kAheadPieces ahead of its writing; a later job goes on
    // while the jobs from the one being written to it hold at most kLeadPieces.
    bool MayGoOn() const
    {
        if (shared->stopped)
            return true;
        if (shared->current == index)
            return pieces.size() <= kAheadPieces;
        std::size_t held = 0;
        for (std::size_t i = shared->current == SIZE_MAX ? 0 : shared->current + 1; i <= index; ++i)
            held += shared->builds[i]->pieces.size();
        return held <= kLeadPieces;
    }

    std::uint8_t *Emit(std::uint8_t *piece, std::uint32_t bytes, bool last) override
    {
        std::unique_lock held(shared->lock);
        if (shared->stopped) {
            held.unlock();
            GiveArchivePiece(piece);
            throw Stopped{};
        }
        pieces.emplace_back(piece, bytes);
        shared->changed.notify_all();
        shared->changed.wait(held, [this] { return MayGoOn(); });
        if (shared->stopped)
            throw Stopped{};
        held.unlock();
        return last ? nullptr : TakeArchivePiece();
    }

    // The job on the pool: makes the stream's pieces unless the writing thread has taken it.
    void Run()
    {
        {
            const std::lock_guard held(shared->lock);
            if (state != State::Waiting)
                return;
            state = State::Running;
        }
        std::exception_ptr thrown;
        std::uint64_t made = 0;
        try {
            TArchivePieceWriter ar(*this);
            fill(ar);
            made = ar.Finish();
        } catch (const Stopped &) {
        } catch (...) {
            thrown = std::current_exception();
        }
        fill = nullptr;
        const std::lock_guard held(shared->lock);
        failure = thrown;
        total = made;
        ended = true;
        shared->changed.notify_all();
    }
};

OrderedStreamWrites::OrderedStreamWrites() : m_shared(std::make_shared<Shared>()) {}

OrderedStreamWrites::~OrderedStreamWrites()
{
    StopAll();
    m_tasks.clear(); // each waits for its job
}

void OrderedStreamWrites::StopAll()
{
    const std::lock_guard held(m_shared->lock);
    m_shared->stopped = true;
    for (const std::shared_ptr<Build> &build : m_builds)
        if (build->state == Build::State::Waiting)
            build->state = Build::State::Taken;
    m_shared->changed.notify_all();
}

void OrderedStreamWrites::Add(std::function<void(Archive &)> fill)
{
    std::vector<std::function<void(Archive &)>> segments;
    segments.push_back(std::move(fill));
    Add(std::move(segments));
}

void OrderedStreamWrites::Add(std::vector<std::function<void(Archive &)>> segments)
{
    m_builds.reserve(m_builds.size() + segments.size());
    m_streamEnds.reserve(m_streamEnds.size() + 1);
    for (std::function<void(Archive &)> &fill : segments) {
        auto build = std::make_shared<Build>(m_shared, m_builds.size(), std::move(fill));
        {
            const std::lock_guard held(m_shared->lock);
            m_shared->builds.push_back(build.get());
        }
        m_builds.push_back(build);
        try {
            m_tasks.push_back(std::make_unique<PoolTask>([build] { build->Run(); }));
        } catch (...) {
            // No thread for it: the writing thread makes the segment when its turn comes.
        }
    }
    m_streamEnds.push_back(m_builds.size());
}

std::uint64_t OrderedStreamWrites::WriteBuild(Build &build, ArchiveStreamSink &sink)
{
    bool here = false;
    {
        // This job's pieces made ahead no longer count among the later jobs'.
        const std::lock_guard held(m_shared->lock);
        m_shared->current = build.index;
        here = build.state == Build::State::Waiting;
        if (here)
            build.state = Build::State::Taken;
        m_shared->changed.notify_all();
    }
    if (here) {
        TArchivePieceWriter ar(sink);
        build.fill(ar);
        build.fill = nullptr;
        return ar.Finish();
    }
    for (;;) {
        std::unique_lock held(m_shared->lock);
        m_shared->changed.wait(held, [&build] { return !build.pieces.empty() || build.ended; });
        if (build.pieces.empty())
            break;
        const auto [piece, bytes] = build.pieces.front();
        build.pieces.pop_front();
        m_shared->changed.notify_all();
        held.unlock();
        try {
            sink.Put(piece, bytes);
        } catch (...) {
            GiveArchivePiece(piece);
            throw;
        }
        GiveArchivePiece(piece);
    }
    if (build.failure)
        std::rethrow_exception(build.failure);
    return build.total;
}

void OrderedStreamWrites::WriteNext(const std::shared_ptr<IStream> &stream)
{
    if (m_next >= m_streamEnds.size())
        throw std::logic_error("OrderedStreamWrites: no stream left to write");
    const std::size_t from = m_next == 0 ? 0 : m_streamEnds[m_next - 1];
    const std::size_t to = m_streamEnds[m_next];
    ++m_next;
    ArchiveStreamSink sink(stream);
    std::uint64_t total = 0;
    for (std::size_t b = from; b < to; ++b)
        total += WriteBuild(*m_builds[b], sink);
    sink.End(total);
}

} // namespace jvq
