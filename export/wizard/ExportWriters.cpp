/*
 * Writes a lab order as picture files plus one text file that names them. CreateExportTo makes the
 * writer for a run; Begin makes the folders and opens the text file, ExportItem saves a subject's
 * picture and adds its lines, and End closes the file. Begin has to succeed first, since
 * ExportItem uses the folder and open file it leaves behind. NextImageName keeps names from
 * repeating by recording them in m_nameCounts. Picture bytes come from TakePictureFile when it has
 * them, otherwise from a render on the spot.
 */
#include "export/wizard/ExportWriters.h"

#include "common/CleanFileName.h"
#include "common/PathUtils.h"
#include "document/Document.h"
#include "engine/imaging/ImageCodecs.h"
#include "export/ImageExportRender.h"
#include "export/wizard/ExportImageFiles.h"
#include "export/wizard/ExportSettings.h"

#include <algorithm>

std::unique_ptr<CExportTo> STANDARD::CreateExportTo(CExport &run) const
{
    return std::make_unique<STANDARD::EXPORT_TO>(run, *this);
}

std::unique_ptr<CExportTo> MSP::CreateExportTo(CExport &run) const
{
    return std::make_unique<MSP::EXPORT_TO>(run, *this);
}

bool STANDARD::EXPORT_TO::Begin()
{
    const STANDARD &type = Type();
    const QString exportFolder = ExportFolderPath();
    // Ends in a separator because ExportItem appends the bare file name to it.
    m_imagesFolder = exportFolder + AddTrailingSlash(type.m_imagesFolder);
    const QString textPath = exportFolder + type.m_textFilePath;
    if (!MakeFolder(m_imagesFolder))
        return false;
    // The text file's path may have folders of its own, so they are made before the file is
    // created.
    if (!MakeFolder(GetPathFolder(textPath)))
        return false;
    if (!CreateTextFile(m_file, textPath))
        return false;
    m_counter = 0;
    return true;
}

void STANDARD::EXPORT_TO::End(bool)
{
    CloseTextFile(m_file);
}

QString STANDARD::EXPORT_TO::NextImageName(const QString &item, int suffixBytes)
{
    // The lab file names the image in any script (it turns UTF-8 when it must); the name
    // with its number and extension stays within what the saver can write beside a file
    // of the same name.
    const int room = std::max(1, kExportFileNameBytes - suffixBytes);
    QString name;
    if (Type().m_reference == 1 && !m_export->m_idField.isEmpty()) {
        const Variant id = m_export->GetDocument().GetItemValue(item, m_export->m_idField);
        // A value that cannot be turned into text leaves this empty, and the counter names the
        // picture instead.
        QString text;
        try {
            text = id.ChangedType(VT_BSTR).Text();
        } catch (...) {
        }
        // Job data names the file: it must stay one name inside the images folder.
        if (!text.isEmpty())
            name = CutToUtf8Bytes(CleanFileName(text), room);
    }
    if (name.isEmpty())
        name = QString::asprintf("%.4d", ++m_counter);
    const auto found = m_nameCounts.find(name);
    // The first "17" is recorded with count 1 and keeps its plain name; the second raises the
    // count to 2 and becomes "17(2)".
    if (found == m_nameCounts.end()) {
        m_nameCounts.emplace(name, 1);
        return name;
    }
    // The numbered name is entered too, and skipped when an id already took it ("17(2)"
    // as an id after the second "17"): no image file is written twice.
    for (;;) {
        const QString number = QStringLiteral("(%1)").arg(++found->second);
        // The cut makes room for the number: with 20 bytes of room, "(2)" takes 3 and leaves 17
        // for the name. The number is plain ASCII, so its length in characters is its length in
        // bytes.
        const QString numbered = CutToUtf8Bytes(name, std::max(1, room - int(number.size()))) + number;
        if (m_nameCounts.emplace(numbered, 1).second)
            return numbered;
    }
}

QSize CTxtExportTo::UnsharpenedSize(int width, int height) const
{
    return m_sharpen.on ? QSize() : QSize(width, height);
}

QSize STANDARD::EXPORT_TO::PictureSize() const
{
    return UnsharpenedSize(Type().m_width, Type().m_height);
}

ExportPictureFileMaker STANDARD::EXPORT_TO::PictureFileMaker() const
{
    const STANDARD &type = Type();
    if (type.m_format != jvqImage::FormatJpeg && type.m_format != jvqImage::FormatPng)
        return {};
    // These arguments match the ones ExportItem passes to RenderExportImage; if the two differ, a
    // picture's look depends on which way it was made.
    const ExportRenderOptions options =
        ExportImageOptions(false, type.m_width, type.m_height, true, m_imageSettings, m_sharpen);
    return [options, format = type.m_format, bits = type.m_bits, dpi = type.m_dpi](const ExportBitmapPtr &bitmap,
                                                                                  const CROPSCALE &crop) {
        const ExportBitmapPtr image = RenderForExport(bitmap, nullptr, nullptr, crop, options);
        return image ? EncodeExportImage(image, format, bits, dpi) : QByteArray();
    };
}

bool STANDARD::EXPORT_TO::ExportItem(const QString &item, const ExportBitmapPtr &bitmap,
                                     const ExportBitmapPtr &mask, const ExportBitmapPtr &background,
                                     const CROPSCALE &crop, bool)
{
    const STANDARD &type = Type();
    QString fileName;
    if (bitmap) {
        const QString extension = u'.' + jvqImage::FormatFileExtension(type.m_format, jvqImage::ExtensionUse::Export);
        fileName = NextImageName(item, int(extension.toUtf8().size())) + extension;
        if (const QByteArray made = TakePictureFile(bitmap, mask, background, crop); !made.isEmpty()) {
            if (!SaveImageBytes(m_imagesFolder + fileName, made))
                return false;
        } else {
            const ExportBitmapPtr image = RenderExportImage(bitmap, mask, background, crop, false, type.m_width,
                                                            type.m_height, true, m_imageSettings, m_sharpen);
            if (!image) {
                m_failure = QStringLiteral("its picture could not be made");
                return false;
            }
            if (!SaveImage(m_imagesFolder + fileName, image, type.m_format, type.m_bits, type.m_dpi))
                return false;
        }
    }
    // The lines come after the save, so a picture that failed leaves no line naming it. A subject
    // without a bitmap gets here with an empty file name.
    return WriteItemLines(m_file, item, type.m_columns, fileName, QString(), QString(), type.SplitsOrders());
}
