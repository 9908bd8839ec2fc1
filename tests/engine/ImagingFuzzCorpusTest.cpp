// Replays the seed corpus of the imaging loaders' fuzzer, plus cut and bit-flipped forms
// of each seed, through the same calls the fuzzer makes: none may crash or hang. A seed
// stream is also saved again byte for byte, as digest ids need.

#include "tests/fuzz/fuzz_imaging_load.h"
#include "engine/imaging/StreamForm.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

const char *const CorpusPath = "tests/fuzz/corpus/fuzz_imaging_load";

// The source tree from QV_SOURCE_DIR, else the nearest folder above the test program or
// the working folder that holds the corpus (build folders live inside the checkout).
QString CorpusFolder()
{
    const QString fromEnv = qEnvironmentVariable("QV_SOURCE_DIR");
    if (!fromEnv.isEmpty())
        return QDir(fromEnv).filePath(QLatin1String(CorpusPath));
    for (QString start : {QCoreApplication::applicationDirPath(), QDir::currentPath()}) {
        for (QDir dir(start);; ) {
            if (dir.exists(QLatin1String(CorpusPath)))
                return dir.filePath(QLatin1String(CorpusPath));
            if (!dir.cdUp())
                break;
        }
    }
    return QString();
}

TEST(ImagingFuzzCorpus, EverySeedAndItsDamagedFormsLoadWithoutCrashing)
{
    const QString folder = CorpusFolder();
    ASSERT_FALSE(folder.isEmpty()) << "seed corpus not found; set QV_SOURCE_DIR";
    const QDir corpus(folder);
    const QStringList seeds = corpus.entryList(QDir::Files);
    ASSERT_FALSE(seeds.isEmpty()) << corpus.path().toStdString();
    for (const QString &name : seeds) {
        QFile f(corpus.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray seed = f.readAll();
        auto feed = [](const QByteArray &b) {
            FuzzImagingLoadOne(reinterpret_cast<const std::uint8_t *>(b.constData()), std::size_t(b.size()));
        };
        feed(seed);
        for (qsizetype cut : {qsizetype(0), seed.size() / 3, seed.size() / 2, seed.size() - 1})
            feed(seed.left(cut));
        for (qsizetype at = 0; at < seed.size(); at += std::max<qsizetype>(1, seed.size() / 24)) {
            QByteArray flipped = seed;
            flipped[at] = char(flipped[at] ^ 0xA5);
            feed(flipped);
        }
    }
    jvqImage::SetMaxPixels(jvqImage::DefaultMaxPixels);
}

} // namespace

TEST(ImagingFuzzCorpus, AStreamWrittenByAnEarlierBuildIsSavedAgainByteForByte)
{
    // A masked picture's deflated rows, written before image bitmaps got their quick deflate:
    // masks and backgrounds are known by the digest of these bytes, so saving the same
    // picture must still give exactly them.
    const QString folder = CorpusFolder();
    ASSERT_FALSE(folder.isEmpty()) << "seed corpus not found; set QV_SOURCE_DIR";
    QFile file(QDir(folder).filePath(QStringLiteral("stream_rows.qvbm")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    jvqImage::StreamPicture picture;
    ASSERT_TRUE(jvqImage::ParseStreamPicture(written, picture));
    ASSERT_EQ(picture.kind, 3);
    EXPECT_EQ(jvqImage::SerializeStreamPicture(picture), written);
    EXPECT_EQ(jvqImage::SerializeStreamPicture(picture, jvqImage::RowDeflate::Fixed), written);
}

