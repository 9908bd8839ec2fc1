// Reads arbitrary bytes as the PSPA CD's INDEX.TXT or README.TXT (the first byte chooses),
// the way a new job from the CD reads them. Damaged files may only be refused with the
// program's own errors; what reads keeps within the line length the readers take, and an
// INDEX row of plain values, written again as the CD writer writes a line, reads back whole.
#include "common/MyException.h"
#include "exchange/pspa/PspaFormat.h"
#include "tests/fuzz/fuzz_round_trip.h"

#include <QBuffer>
#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace {

using fuzzsupport::Require;

// A row as the CD writer writes its line: every column unquoted, TAB-separated, with a TAB,
// CR or LF inside a value written as a space.
QString WrittenIndexLine(const PSPA_INDEX_ROW &row)
{
    QStringList columns{row.volumeName, row.imageFolder, row.imageFileName, row.grade};
    columns += row.values;
    for (QString &column : columns)
        column = PspaLineValue(column);
    return columns.join(QLatin1Char('\t'));
}

// A value that the writer's line carries unchanged: no double quote (which would open a
// quoted field) and no control character.
bool PlainIndexValue(const QString &value)
{
    for (const QChar c : value)
        if (c == QLatin1Char('"') || c < QLatin1Char(' '))
            return false;
    return true;
}

void ReadIndex(QByteArray &bytes)
{
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    for (const PSPA_INDEX_ROW &row : ReadPspaIndex(file)) {
        for (const QString &value : row.values)
            Require(value.size() <= kPspaMaxLine);
        // Written again as the CD writer writes a line, a row of plain values reads back whole.
        bool plain = PlainIndexValue(row.volumeName) && PlainIndexValue(row.imageFolder) &&
                     PlainIndexValue(row.imageFileName) && PlainIndexValue(row.grade);
        for (const QString &value : row.values)
            plain = plain && PlainIndexValue(value);
        if (!plain)
            continue;
        const PSPA_INDEX_ROW again = ParsePspaIndexLine(WrittenIndexLine(row));
        Require(again.volumeName == row.volumeName && again.imageFolder == row.imageFolder &&
                again.imageFileName == row.imageFileName && again.grade == row.grade);
        // A line that ends in a TAB has no empty last value: the written line of a row whose
        // last value is empty (a quoted "" last) reads without that one value.
        QStringList values = row.values;
        if (!values.isEmpty() && values.last().isEmpty())
            values.removeLast();
        Require(again.values == values);
    }
}

void ReadReadme(QByteArray &bytes)
{
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    const PSPA_README readme = ReadPspaReadme(file);
    for (const auto &field : readme.jobFields)
        Require(field.key.size() <= kPspaMaxLine && field.value.size() <= kPspaMaxLine);
    for (const auto &definition : readme.definitions)
        Require(definition.first >= 11 && !definition.second.isEmpty());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    try {
        if (data[0] & 1)
            ReadReadme(bytes);
        else
            ReadIndex(bytes);
    } catch (const CMyException &) {
    }
    return 0;
}
