// The common library's ICC reader against the colour layer's own reading of the installed
// profiles (Little CMS underneath).
#include "common/IccReader.h"
#include "platform/icm/Icm.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

const QString kSystemFolder = "/usr/share/color/icc";

// An unreadable file gives an empty array and no error, so the caller checks that the file exists
// first.
QByteArray ReadIccFileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(IcmIccReaderTest, TextsMatchLittleCmsOnInstalledProfiles)
{
    for (const char *name : {"sRGB.icc", "compatibleWithAdobeRGB1998.icc", "LStar-RGB.icc"}) {
        SCOPED_TRACE(name);
        const QString path = kSystemFolder + "/" + name;
        ASSERT_TRUE(QFile::exists(path)) << "icc-profiles-free is not installed";
        IccFileReader file;
        ASSERT_TRUE(file.Open(path));
        IccDescriptionReader reader;
        const int result = ReadIccProfile(file, reader);
        // Both 0 and 1 count as success here, because a reader that has all the texts it wants
        // ends the walk early with 1.
        EXPECT_GE(result, 0);
        const icm::Profile profile = icm::Profile::FromFile(path);
        ASSERT_TRUE(profile.IsValid());
        EXPECT_FALSE(reader.description.isEmpty());
        EXPECT_EQ(reader.description, profile.Description());
        EXPECT_EQ(reader.copyright, profile.Copyright());
    }
}

TEST(IcmIccReaderTest, VersionFourProfilesReadEmptyAndLabProfileIsMalformed)
{
    for (const char *name : {"colord/sRGB.icc", "colord/AdobeRGB1998.icc"}) {
        SCOPED_TRACE(name);
        const QString path = kSystemFolder + "/" + name;
        ASSERT_TRUE(QFile::exists(path)) << "colord-data is not installed";
        IccMemoryReader source(ReadIccFileBytes(path));
        IccDescriptionReader reader;
        // A description tag that is present but yields no text is not an error: the flag records
        // that it was seen and the text stays empty. Little CMS does find a description in the
        // same file, so the empty text comes from this reader.
        EXPECT_GE(ReadIccProfile(source, reader), 0);
        EXPECT_TRUE(reader.descriptionSeen);
        EXPECT_TRUE(reader.description.isEmpty());
        EXPECT_TRUE(reader.copyright.isEmpty());
        EXPECT_FALSE(icm::Profile::FromFile(path).Description().isEmpty());
    }
    const QString lab = kSystemFolder + "/LCMSLABI.ICM";
    IccFileReader file;
    ASSERT_TRUE(file.Open(lab));
    IccDescriptionReader reader;
    // The two readers disagree on purpose here: this one rejects the file with -4, while Little
    // CMS still opens it.
    EXPECT_EQ(ReadIccProfile(file, reader), -4);
    EXPECT_TRUE(icm::Profile::FromFile(lab).IsValid());
}

} // namespace
