// Feeds arbitrary bytes to the readers of a job's composites and orders streams, each as the
// document reads it (the record version first): the composites list ("#Composite/@List"), the
// page tweaks ("#Composite/@Tweaks"), the orders, the price list and the payments tables,
// chosen by the first byte. Damaged input may only raise the archive's exception or the
// program's own; whatever reads is written, read again and written again, and the two writes
// of a composites list, tweaks, price list or payments table must be the same bytes.
#include "common/Archive.h"
#include "common/MyException.h"
#include "composite/CompositesList.h"
#include "composite/DocumentComposite.h"
#include "orders/Order.h"
#include "orders/Packages.h"
#include "orders/Payments.h"
#include "tests/fuzz/fuzz_round_trip.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <new>

namespace {

using fuzzsupport::Require;

// The stream as the job holds it: the record version, then the record.
template <class T, class Read, class Write>
void RoundTrip(const QByteArray &bytes, Read read, Write write, bool sameBytes)
{
    const auto readStream = [&](jvq::Archive &ar, T &value) {
        jvq::ReadVersion(ar, {1}, "fuzz_job_composites_orders", 1);
        read(ar, value);
    };
    const auto writeStream = [&](jvq::Archive &ar, const T &value) {
        jvq::WriteVersion(ar, 0x0100);
        write(ar, value);
    };
    T first;
    T second;
    const QByteArray written = fuzzsupport::ReadWriteRead(bytes, readStream, writeStream, first, second);
    jvq::TArchiveMemory again;
    writeStream(again, second);
    if (sameBytes)
        Require(written == again.ToByteArray());
}

void Run(const QByteArray &bytes, std::uint8_t which)
{
    switch (which % 5) {
    case 0:
        RoundTrip<CompositesList>(bytes, ReadCompositesList, WriteCompositesList, true);
        break;
    case 1:
        RoundTrip<COMPOSITE_TWEAKS>(bytes, ReadCompositeTweaks, WriteCompositeTweaks, true);
        break;
    case 2:
        // The order code's own text round trip is checked by the orders tests.
        RoundTrip<ORDERS>(bytes, ReadOrders, WriteOrders, false);
        break;
    case 3:
        RoundTrip<PACKAGES>(bytes, ReadPackages, WritePackages, true);
        break;
    default:
        RoundTrip<PAYMENTS>(bytes, ReadPayments, WritePayments, true);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return fuzzsupport::RunPickedInput(data, size, Run);
}
