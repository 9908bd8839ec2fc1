// Feeds arbitrary bytes to the archive's record readers: a sequence of texts, VARIANT
// records and version words chosen by the first byte. Whatever reads successfully must
// write back to bytes that read back equal; damaged input may only raise the archive's
// own exceptions, without large allocations (the rss limit of the run catches those).
#include "common/Archive.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace {

// Reads like a stream: it cannot tell how many bytes are left.
class Unsized : public jvq::Archive {
public:
    explicit Unsized(const QByteArray &bytes) : m_inner(bytes) {}
    std::uint32_t Read(void *buffer, std::uint32_t count) override { return m_inner.Read(buffer, count); }
    std::uint32_t Write(const void *buffer, std::uint32_t count) override { return m_inner.Write(buffer, count); }

private:
    jvq::TArchiveMemory m_inner;
};

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

void RoundTripText(const QString &text)
{
    jvq::TArchiveMemory out;
    jvq::WriteArchiveString(out, text);
    jvq::TArchiveMemory in(out.ToByteArray());
    Check(jvq::ReadCString(in) == text);
}

void RoundTripVariant(const Variant &value)
{
    jvq::TArchiveMemory out;
    out.WriteVariant(value);
    jvq::TArchiveMemory in(out.ToByteArray());
    Check(in.ReadVariant() == value);
}

void Run(jvq::Archive &ar, std::uint8_t plan)
{
    for (int step = 0; step < 8; ++step) {
        switch ((plan >> (step % 4 * 2)) & 3) {
        case 0: RoundTripText(jvq::ReadCString(ar)); break;
        case 1: RoundTripVariant(ar.ReadVariant()); break;
        case 2: jvq::ReadVersion(ar, {1, 2}, __FILE__, __LINE__); break;
        default: ar.ReadInt32(); break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    for (int sized = 0; sized < 2; ++sized) {
        try {
            if (sized) {
                jvq::TArchiveMemory ar(bytes);
                Run(ar, data[0]);
            } else {
                Unsized ar(bytes);
                Run(ar, data[0]);
            }
        } catch (const jvq::TArchiveException &) {
        } catch (const std::invalid_argument &) {
            // "Archive Uninitialized" cannot happen over a buffer; anything else is a fault.
            std::abort();
        }
    }
    return 0;
}
