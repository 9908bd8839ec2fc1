#pragma once
// A job named Smith.vqk saved in a temporary folder, with the graphics part installed and the
// graphics search paths under the test's control, and picture files written into it.

#include "../images/PictureLibraryTestSupport.h"

#include "design/GraphicImages.h"
#include "design/JobGraphics.h"
#include "document/FakeJobApplication.h"
#include "document/JobTestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace graphicstest {

class ListedSearchPaths : public IGraphicsOptions
{
public:
    QStringList paths;
    QStringList GraphicsSearchPaths() override { return paths; }
};

class GraphicsJob : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        app.filesPath = dir.path();
        doc = NewJob();
        jobPath = dir.filePath(QStringLiteral("Smith.vqk"));
        app.fileAnswers.push_back(jobPath);
        ASSERT_TRUE(doc->SaveFile());
    }
    std::unique_ptr<CTheDocument> NewJob()
    {
        auto job = std::make_unique<CTheDocument>(&app);
        InstallGraphicsJobPart(*job, options);
        EXPECT_TRUE(job->NewFile());
        return job;
    }
    std::unique_ptr<CTheDocument> Reopen(bool readOnly = false)
    {
        if (doc->IsOpen()) {
            EXPECT_TRUE(doc->CloseFile());
        }
        auto job = std::make_unique<CTheDocument>(&app);
        InstallGraphicsJobPart(*job, options);
        EXPECT_TRUE(job->OpenFile(jobPath, readOnly));
        return job;
    }

    // Writes a picture file below the job's folder (folders made as needed); its full path.
    QString WritePicture(const QString &relative, const QImage &image, const char *format = "PNG")
    {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(image.save(path, format));
        return path;
    }
    QString WriteBytes(const QString &relative, const QByteArray &bytes)
    {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(imaging_fixtures::WriteFile(path, bytes));
        return path;
    }

    QTemporaryDir dir;
    FakeJobApplication app;
    std::shared_ptr<ListedSearchPaths> options = std::make_shared<ListedSearchPaths>();
    std::unique_ptr<CTheDocument> doc;
    QString jobPath;
};

// Red on the left half, blue on the right.
inline QImage RedBlue(int w = 40, int h = 20)
{
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, x < w / 2 ? QColor(255, 0, 0) : QColor(0, 0, 255));
    return image;
}

inline const QByteArray &TestSvg()
{
    static const QByteArray svg = QByteArrayLiteral(
        "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'><rect width='20' height='20' fill='red'/>"
        "<rect x='20' width='20' height='20' fill='blue'/></svg>");
    return svg;
}

} // namespace graphicstest
