// Feeds arbitrary bytes to the parsers of typed and imported text: delimited fields (the
// first byte picks the delimiter), dates in each field order, currency amounts and the id
// order. Each call must end, consume its line, and give a consistent order.
#include "common/Locale.h"
#include "common/ObjectID.h"
#include "common/TextLines.h"

#include <QBuffer>
#include <QByteArray>
#include <QLocale>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // One fixed locale, so that an amount's number text reads back whatever the machine's is.
    static const bool pinned = [] {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        return true;
    }();
    (void)pinned;
    if (size == 0)
        return 0;
    const QChar delimiter = QLatin1Char(char(data[0]));
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    // Lines of a text file, then fields of each line.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QString line;
    int lines = 0;
    while (ReadTextLine(buffer, line, 4096)) {
        if (++lines > int(size) + 1)
            std::abort(); // more lines than bytes: the reader is not advancing
        while (!line.isEmpty()) {
            const qsizetype before = line.size();
            ExtractDelimitedField(line, delimiter);
            if (line.size() >= before)
                std::abort(); // a field was cut without consuming the line
        }
    }

    const QString text = QString::fromLatin1(bytes);
    for (int order : {123, 213, 321})
        (void)ParseLocalDate(text, order);
    const COleCurrency amount = ParseLocalCurrency(text);
    if (amount.GetStatus() == COleCurrency::valid && ParseLocalCurrency(CurrencyNumberText(amount)).m_cur != amount.m_cur)
        std::abort(); // the number text of an amount must read back as the same amount

    // Split the text in two and check the id order is antisymmetric on the halves.
    const QString a = text.left(text.size() / 2);
    const QString b = text.mid(text.size() / 2);
    if (CObjectID(a) < CObjectID(b) && CObjectID(b) < CObjectID(a))
        std::abort();
    if (LessNumericThenText(a, b) && LessNumericThenText(b, a))
        std::abort();
    return 0;
}
