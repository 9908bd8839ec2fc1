// Opens arbitrary bytes as a template file (page layout .cpt, subject block .cst, board .cbt
// and the other kinds) the way the designer and the composite pages do: the header picks
// the kind, the attributes, cut marks and extra sizes are read, and then every image the
// template holds (the main one or both orientation versions) is loaded for editing, objects
// and all. Damaged files may only be refused with the archive's or the program's own errors.
#include "common/Archive.h"
#include "common/MyException.h"
#include "design/Design.h"
#include "engine/imaging/Container.h"
#include "tests/fuzz/fuzz_files.h"

#include <QApplication>

#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>

namespace {

// Visits every item the way the composite pages look for their portrait areas and texts.
void Walk(const jvqImage::IImage &image, int depth)
{
    if (depth > 32)
        return;
    for (int i = 0; i < image.GetCount(); ++i) {
        (void)image.GetItemName(i);
        (void)image.GetItemFrame(i);
        if (const auto inner = std::dynamic_pointer_cast<jvqImage::IImage>(image.GetItem(i)))
            Walk(*inner, depth + 1);
    }
}

void LoadImages(CDesignTemplate &design)
{
    // An image that cannot be read is refused on its own; the others still load.
    const auto attempt = [](const auto &load) {
        try {
            if (const DesignImagePtr image = load())
                Walk(*image, 0);
        } catch (const jvq::TArchiveException &) {
        } catch (const CMyException &) {
        } catch (const ComError &) {
        }
    };
    if (design.HasOrientationVersions()) {
        attempt([&] { return design.GetVersion1Image(true); });
        attempt([&] { return design.GetVersion2Image(true); });
    } else {
        attempt([&] { return design.GetDefaultImage(true); });
    }
    (void)design.GetCutMarks().marks.size();
    (void)design.GetExtraSizes().sizes.size();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const fuzzsupport::QuietDialogs quiet;
    const QString path = fuzzsupport::MemoryFile("fuzz_template_file", data, size);
    if (path.isEmpty())
        return 0;
    try {
        if (const auto design = OpenDesignFile(DESIGN_PATH{1, path}, false))
            LoadImages(*design);
    } catch (const jvq::TArchiveException &) {
        // A stream that ends early; the designer reports it as the archive's error.
    } catch (const CMyException &) {
    } catch (const ComError &) {
    }
    fuzzsupport::CloseMemoryFile(path);
    return 0;
}
