// Parses arbitrary text as order codes, line by line, the way typed orders and imported
// order columns are applied to a subject: each line into a fresh order and into one order
// that collects them (percent and rule forms edit what came before). Every order that parses
// is shown, described and priced against a price list, its copies counted, and written and
// read back to the same order. Nothing may crash; a rejected code is only a false answer.
#include "common/Archive.h"
#include "orders/Order.h"
#include "orders/Packages.h"
#include "tests/fuzz/fuzz_round_trip.h"

#include <QCoreApplication>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

using fuzzsupport::Require;

const PACKAGES &Prices()
{
    static const PACKAGES prices = [] {
        PACKAGES p;
        p.AddPackage(QStringLiteral("A"), QStringLiteral("Gold"), COleCurrency(24, 5000));
        p.AddPackage(QStringLiteral("Gold Pack"), QStringLiteral("Gold"), COleCurrency(30, 0));
        p.AddPortraitPack(QStringLiteral("12"), COleCurrency(5, 0));
        p.AddPortraitPack(QStringLiteral("X"), COleCurrency(922337203685477LL, 5807));
        p.SetCompositeGroupPrice(COleCurrency(1, 0));
        p.SetTraditionalGroupPrice(COleCurrency(-922337203685477LL, 5808));
        return p;
    }();
    return prices;
}

void Use(const ORDER &order)
{
    (void)order.Format();
    (void)order.CodeText();
    (void)order.Describe(Prices());
    (void)order.Total(Prices());
    for (std::int32_t kind = 0; kind <= 4; ++kind) {
        (void)order.CountCopies(kind);
        (void)order.GetCopiesByCodeInOrder(kind);
    }
    jvq::TArchiveMemory out;
    WriteOrder(out, order);
    jvq::TArchiveMemory in(out.ToByteArray());
    ORDER back;
    ReadOrder(in, back);
    Require(back == order);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The "$/" form changes the program's rule table: each input starts from an empty one.
    ORDER::ResetRules();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    ORDER all;
    int lines = 0;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (++lines > 64)
            break;
        ORDER one;
        if (one.Parse(line))
            Use(one);
        all.Parse(line);
    }
    Use(all);
    (void)ORDER::ParseRuleKey(text.left(64));
    return 0;
}
