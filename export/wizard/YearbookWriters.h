#pragma once
// The writers of the PSPA CD types: README.TXT and INDEX.TXT in the CD folder, the portraits
// in one sub-folder per group (YEARBOOK: by a detail field or by home folder, each with its
// own index file; SIMPLEPHOTO: by the subject id, without index files). Image files are
// numbered across the whole export. Made by the types' CreateExportTo. UI thread only.

#include "export/wizard/ExportTypes.h"

class YEARBOOK::EXPORT_TO : public CTxtExportTo
{
public:
    EXPORT_TO(CExport &run, const YEARBOOK &type) : CTxtExportTo(run, type) {}

    bool Begin() override;
    void End(bool completed) override;
    void GetSort(CItemsSort &sort) const override;
    bool ExportsPoseImages() const override { return m_type->AllowsPoseImages(); }
    bool ExportItem(const QString &item, const ExportBitmapPtr &bitmap, const ExportBitmapPtr &mask,
                    const ExportBitmapPtr &background, const CROPSCALE &crop, bool flag) override;
    /// Makes the subject's group sub-folder current (made when new); false when it cannot,
    /// for every subject of that group (reported once, when the group is entered).
    virtual bool SelectGroupFolder(const QString &item);

protected:
    const YEARBOOK &Type() const { return static_cast<const YEARBOOK &>(*m_type); }
    /// The group of a value (a field's value, or the id for SIMPLEPHOTO).
    bool SelectByValue(const QString &value);
    /// The sub-folder's name from the group counter and a text, or number 0 and "None".
    QString NextGroupName(const QString &text);
    bool EnterGroupFolder(const QString &name, bool counted);

    CTxtFile m_groupFile;
    QString m_volume;
    QString m_currentHome;
    QString m_currentValue;
    QString m_groupPath; // ends in a separator
    QString m_groupName;
    int m_groupCounter = 0;
    bool m_groupSelected = false; // a group is current (m_currentHome or m_currentValue)
    bool m_groupFailed = false;   // its folder or index file could not be made
    QString m_cdFolder; // ends in a separator
};

class SIMPLEPHOTO::EXPORT_TO : public YEARBOOK::EXPORT_TO
{
public:
    using YEARBOOK::EXPORT_TO::EXPORT_TO;
    void GetSort(CItemsSort &sort) const override;
    bool SelectGroupFolder(const QString &item) override;
};
