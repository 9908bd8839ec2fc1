#pragma once
// What the whole-job fuzz targets share: a program set up as the shell sets it up (every
// part of the job file registered, settings of its own, dialogs that answer at once), the
// input as a job file on disk, and a walk over what a job that opened holds, the way the
// views and lists ask for it.
#include "color/JobColour.h"
#include "common/ColorCorrect.h"
#include "document/Document.h"
#include "images/ImageOptions.h"
#include "images/ImagesList.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImageOperations.h"
#include "images/JobImages.h"
#include "orders/JobOrders.h"
#include "platform/registry/SettingsStore.h"
#include "shell/JobFileParts.h"
#include "tests/document/FakeJobApplication.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_round_trip.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace fuzzjob {

/// The application object and the parts, once per process.
inline void SetUpProgram(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    // Jobs read here never touch the settings of whoever runs the fuzzer.
    static ScopedAppSettings settings;
    // The parts as the program registers them, with the options' starting values.
    JOB_FILE_PART_OPTIONS parts;
    parts.images = std::make_shared<ImageOptionValues>();
    RegisterJobFileParts(parts);
    RegisterOrdersJobParts();
}

/// The folder the job files of the inputs go to, kept for the whole run.
inline const QTemporaryDir &Folder()
{
    static const QTemporaryDir folder;
    return folder;
}

/// Writes the input as the job file `name` in Folder(); its path, or an empty text.
inline QString WriteJob(const char *name, const std::uint8_t *data, std::size_t size)
{
    const QString path = Folder().filePath(QString::fromLatin1(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    if (file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        return QString();
    return path;
}

/// Runs one input's steps, letting the errors a damaged job is refused with end it quietly
/// (as the File commands report them); anything else reaches the fuzzer.
template <class Steps>
void Quietly(Steps &&steps)
{
    try {
        steps();
    } catch (const jvq::TArchiveException &) {
    } catch (const CMyException &) {
    } catch (const ComError &) {
    } catch (const std::runtime_error &) {
        // The archive streams' read failures.
    }
}

/// Asks an open job for what its views show: folders, subjects and their values, orders,
/// the images with their corrections (and the display bitmaps of the first few), the job's
/// colour profile.
inline void Walk(CTheDocument &doc)
{
    const ID_LIST folders = doc.GetFolderIds();
    for (const QString &folder : folders.Items())
        (void)doc.GetFolderName(folder);
    const CDetailsFields &fields = doc.GetItemFields();
    const ID_LIST items = doc.GetItemIds();
    for (const QString &item : items.Items()) {
        (void)doc.GetItemLabel(item);
        (void)JobOrders::Of(doc).GetOrderText(item);
        for (std::int32_t i = 0; i < fields.GetCount() && i < 8; ++i)
            (void)doc.GetItemValue(item, fields.GetAt(i).id);
        (void)doc.GetItemImageIds(item);
    }
    int bitmaps = 0;
    const ID_LIST images = JobImageOperations::Of(doc).GetImageIds();
    for (const QString &image : images.Items()) {
        (void)JobImageAdjustments::Of(doc).GetImageDisplayName(image, true);
        (void)JobImageAdjustments::Of(doc).GetImageCropScale(image);
        const COLORCORRECT cc = JobImageAdjustments::Of(doc).GetImageColorCorrect(image);
        Variant curves;
        cc.MakeCurves(curves);
        (void)JobImageAdjustments::Of(doc).GetImageChromaKey(image);
        // A damaged kept correction or picture is refused with its reader's error, which the
        // views show in the image's cell; the walk goes on with the next image.
        Quietly([&] { (void)JobImageAdjustments::Of(doc).GetImageCorrection(image); });
        if (bitmaps++ < 3)
            Quietly([&] {
                (void)JobImages::Of(doc).GetImageBitmap(image, 0);
                (void)JobImages::Of(doc).GetImageBitmap(image, 2);
            });
    }
    (void)JobColour::Of(doc).GetProfileId(kJobProfileSlot);
}

/// What one input runs in: dialogs that answer at once, the application double (its files
/// in Folder()) and a document, which is closed when the input ends.
struct Session {
    fuzzsupport::QuietDialogs quiet;
    FakeJobApplication app = Application();
    CTheDocument doc{&app};

    Session() = default;
    ~Session()
    {
        Quietly([this] { doc.CloseFile(); });
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

private:
    static FakeJobApplication Application()
    {
        FakeJobApplication app;
        app.filesPath = Folder().path();
        return app;
    }
};

} // namespace fuzzjob
