// Reads arbitrary bytes as the PSPA CD's INDEX.TXT or README.TXT (the first byte chooses),
// the way a new job from the CD reads them. Damaged files may only be refused with the
// program's own errors; what reads keeps within the line length the readers take, and an
// INDEX row cut from a line the writer makes of its values reads back as those values.
#include "common/MyException.h"
#include "exchange/pspa/PspaFormat.h"
#include "tests/fuzz/fuzz_round_trip.h"

#include <QBuffer>
#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace {

using fuzzsupport::Require;

void ReadIndex(QByteArray &bytes)
{
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    for (const PSPA_INDEX_ROW &row : ReadPspaIndex(file)) {
        for (const QString &value : row.values)
            Require(value.size() <= kPspaMaxLine);
        // Written again by the export's writer, the row's plain values come back unchanged.
        PSPA_INDEX_VALUES values;
        values.volumeName = row.volumeName;
        values.imageFolder = row.imageFolder;
        values.imageFileName = row.imageFileName;
        values.grade = row.grade;
        const auto at = [](const PSPA_INDEX_ROW &r, int i) { return i < r.values.size() ? r.values[i] : QString(); };
        values.lastName = at(row, 0);
        values.firstName = at(row, 1);
        const PSPA_INDEX_ROW again = ParsePspaIndexLine(PspaIndexLine(values));
        const auto plain = [](const QString &v) {
            for (const QChar c : v)
                if (c == QLatin1Char('"') || c < QLatin1Char(' '))
                    return false;
            return v.trimmed() == v;
        };
        if (plain(values.lastName) && plain(values.firstName) && plain(values.volumeName) && plain(values.grade) &&
            plain(values.imageFolder) && plain(values.imageFileName)) {
            Require(again.volumeName == values.volumeName);
            Require(again.grade == values.grade);
            Require(at(again, 0) == values.lastName && at(again, 1) == values.firstName);
        }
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
