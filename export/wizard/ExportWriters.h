#pragma once
// The writers of the lab types: STANDARD writes one image per subject into the type's images
// folder and one line per subject; MSP also keeps subjects without images and writes a line
// per order entry. Made by the types' CreateExportTo for one run. UI thread only.

#include "export/wizard/ExportTypes.h"

class STANDARD::EXPORT_TO : public CTxtExportTo
{
public:
    EXPORT_TO(CExport &run, const STANDARD &type) : CTxtExportTo(run, type) {}

    bool Begin() override;
    void End(bool completed) override;
    QSize PictureSize() const override;
    ExportPictureFileMaker PictureFileMaker() const override;
    bool ExportItem(const QString &item, const ExportBitmapPtr &bitmap, const ExportBitmapPtr &mask,
                    const ExportBitmapPtr &background, const CROPSCALE &crop, bool flag) override;

protected:
    const STANDARD &Type() const { return static_cast<const STANDARD &>(*m_type); }
    /// The next image file's name without extension, counted ignoring case.
    /// The name of the next image file without its extension, whose bytes suffixBytes are.
    QString NextImageName(const QString &item, int suffixBytes);
};

class MSP::EXPORT_TO : public STANDARD::EXPORT_TO
{
public:
    using STANDARD::EXPORT_TO::EXPORT_TO;
    bool IncludesSubjectsWithoutImages() const override { return true; }
};
