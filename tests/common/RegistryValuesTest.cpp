/*
 * Checks that a record written through a jvq::Archive is kept as one binary settings value and can
 * be read back. WriteBlock and ReadBlock must handle the fields in the same order, because the
 * bytes carry no names. They run as callbacks of WriteProfileRecord and ReadProfileRecord, which
 * report a throwing callback as a result instead of passing the exception on.
 */
#include "common/Archive.h"
#include "common/RegistryValues.h"

#include "platform/registry/SettingsStore.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <stdexcept>

namespace {

// A small settings record: version word, a count and a text.
struct Block
{
    std::int32_t count = 0;
    QString name;
};

void WriteBlock(jvq::Archive &ar, const Block &b)
{
    jvq::WriteVersion(ar);
    ar.WriteInt32(b.count);
    jvq::WriteArchiveString(ar, b.name);
}

void ReadBlock(jvq::Archive &ar, Block &b)
{
    // Major version 1 is the newest this reader accepts; the damaged record with a 2 in its second
    // byte fails here.
    JVQ_READ_VERSION(ar, 1);
    b.count = ar.ReadInt32();
    b.name = jvq::ReadCString(ar);
}

TEST(RegistryValues, BlockIsStoredAsItsArchiveBytesAndReadBack)
{
    ScopedAppSettings settings;
    const Block out{7, "AB"};
    ASSERT_TRUE(WriteProfileRecord("General", "Block", [&](jvq::Archive &ar) { WriteBlock(ar, out); }));
    // Nine bytes: two of version, 7 as a little-endian 32-bit count, the text length 2, then AB.
    // The literal is split because the hex escape would otherwise swallow the letters, and the
    // size is given because of the zero bytes.
    EXPECT_EQ(settings.store().Binary("General", "Block"), QByteArray("\x00\x01\x07\x00\x00\x00\x02" "AB", 9));

    Block in;
    EXPECT_EQ(ReadProfileRecord("general", "block", [&](jvq::Archive &ar) { ReadBlock(ar, in); }),
              ProfileRecordRead::Done);
    EXPECT_EQ(in.count, 7);
    EXPECT_EQ(in.name, QString("AB"));
}

TEST(RegistryValues, BlockSurvivesARestartOfTheIniStore)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/Quorvantelle.ini";
    {
        auto store = MakeIniSettingsStore(file);
        // The first letter of the name lies outside Latin-1, so the text must keep its full
        // Unicode form through archive and file.
        ASSERT_TRUE(WriteProfileRecord(*store, "General\\Details", "Items",
                                       [](jvq::Archive &ar) { WriteBlock(ar, Block{3, QString::fromUtf8("Łukasz")}); }));
    }
    auto store = MakeIniSettingsStore(file);
    Block in;
    EXPECT_EQ(ReadProfileRecord(*store, "General\\Details", "Items", [&](jvq::Archive &ar) { ReadBlock(ar, in); }),
              ProfileRecordRead::Done);
    EXPECT_EQ(in.name, QString::fromUtf8("Łukasz"));
}

TEST(RegistryValues, MissingEmptyOrWrongTypeValueDoesNotRunTheReader)
{
    ScopedAppSettings settings;
    settings.store().SetBinary("S", "Empty", QByteArray());
    settings.store().SetDWord("S", "Number", 4);
    int runs = 0;
    const auto reader = [&](jvq::Archive &) { ++runs; };
    EXPECT_EQ(ReadProfileRecord("S", "Absent", reader), ProfileRecordRead::Missing);
    // An empty binary value counts as missing, just like a value of another type.
    EXPECT_EQ(ReadProfileRecord("S", "Empty", reader), ProfileRecordRead::Missing);
    EXPECT_EQ(ReadProfileRecord("S", "Number", reader), ProfileRecordRead::Missing);
    EXPECT_EQ(runs, 0);
}

TEST(RegistryValues, DamagedValueIsReportedNotThrown)
{
    ScopedAppSettings settings;
    // The truncated record has only two of the count's four bytes, so ReadInt32 runs out of data.
    const struct
    {
        const char *name;
        QByteArray bytes;
    } damaged[] = {
        {"truncated", QByteArray("\x00\x01\x07\x00", 4)},
        {"future major version", QByteArray("\x00\x02\x07\x00\x00\x00\x00", 7)},
        {"text longer than the value", QByteArray("\x00\x01\x07\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 13)},
    };
    for (const auto &d : damaged) {
        SCOPED_TRACE(d.name);
        settings.store().SetBinary("S", "Block", d.bytes);
        Block in{-1, "untouched"};
        EXPECT_EQ(ReadProfileRecord("S", "Block", [&](jvq::Archive &ar) { ReadBlock(ar, in); }),
                  ProfileRecordRead::Failed);
    }
}

TEST(RegistryValues, WriterThatThrowsStoresBytesWrittenSoFarAndReportsFailure)
{
    ScopedAppSettings settings;
    const bool ok = WriteProfileRecord("S", "Block", [](jvq::Archive &ar) {
        jvq::WriteVersion(ar);
        throw std::runtime_error("writer failed");
    });
    EXPECT_FALSE(ok);
    // The two version bytes are stored although the writer threw, so a false result does not mean
    // that the store was left unchanged.
    EXPECT_EQ(settings.store().Binary("S", "Block"), QByteArray("\x00\x01", 2));
}

} // namespace
