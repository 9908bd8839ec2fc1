#pragma once
// The writers of the PSPA CD types: README.TXT and INDEX.TXT in the CD folder, the portraits
// in one sub-folder per group (YEARBOOK: by a detail field or by home folder, each with its
// own index file; SIMPLEPHOTO: by the subject id, without index files). Image files are
// numbered across the whole export. Made by the types' CreateExportTo. UI thread only.

#include "document/SubjectOrder.h"
#include "export/wizard/ExportTypes.h"

class YEARBOOK::EXPORT_TO : public CTxtExportTo
{
public:
    EXPORT_TO(CExport &run, const YEARBOOK &type) : CTxtExportTo(run, type) {}

    bool Begin() override;
    void End(bool completed) override;
    /// By group name (the home folder's or the field value's, ignoring case), then by the
    /// group itself, so that groups whose names differ only in case stay each in one piece.
    void GetSort(CItemsSort &sort) const override;
    IItemsSortComparer *GetSortComparer() override { return &m_groupOrder; }
    bool ExportsPoseImages() const override { return m_type->AllowsPoseImages(); }
    QSize PictureSize() const override;
    ExportPictureFileMaker PictureFileMaker() const override;
    bool ExportItem(const QString &item, const ExportBitmapPtr &bitmap, const ExportBitmapPtr &mask,
                    const ExportBitmapPtr &background, const CROPSCALE &crop, bool flag) override;
    /// Makes the subject's group sub-folder current (made when new); false when it cannot,
    /// for every subject of that group (reported once, when the group is entered).
    virtual bool SelectGroupFolder(const QString &item);

protected:
    const YEARBOOK &Type() const { return static_cast<const YEARBOOK &>(*m_type); }
    /// The group of a value (a field's value, or the id for SIMPLEPHOTO).
    bool SelectByValue(const QString &value);
    /// The sub-folder's name from the group counter and a text (with DOS names, only its
    /// readable ASCII), or number 0 and "None".
    QString NextGroupName(const QString &text);
    /// "DOS 8.3 filenames" is on and the type offers it.
    bool DosNames() const;
    bool EnterGroupFolder(const QString &name, bool counted);
    /// The current group's folder and index file are there; false (with the reason they
    /// are not) when they could not be made.
    bool GroupReady();

    CTxtFile m_groupFile;
    QString m_volume;
    QString m_currentHome;
    QString m_currentValue;
    QString m_groupPath; // ends in a separator
    QString m_groupName;
    int m_groupCounter = 0;
    bool m_groupSelected = false; // a group is current (m_currentHome or m_currentValue)
    bool m_groupFailed = false;   // its folder or index file could not be made
    QString m_groupFailure;       // why, for each of its subjects
    QString m_cdFolder; // ends in a separator

private:
    /// The sort's own key: the exact group (home folder id, or the field value's text) of
    /// two subjects whose group names the first key found equal.
    class GroupOrder : public IItemsSortComparer
    {
    public:
        explicit GroupOrder(const EXPORT_TO &writer) : m_writer(&writer) {}
        std::int32_t Compare(const QString &a, const QString &b, std::int32_t, std::int32_t) override
        {
            return m_writer->CompareGroups(a, b);
        }

    private:
        const EXPORT_TO *m_writer;
    };

    /// The value the group-field grouping starts a new group on.
    QString GroupFieldText(const QString &item) const;
    /// Two subjects' groups as SelectGroupFolder tells them apart, in a fixed order.
    std::int32_t CompareGroups(const QString &a, const QString &b) const;

    GroupOrder m_groupOrder{*this};
};

class SIMPLEPHOTO::EXPORT_TO : public YEARBOOK::EXPORT_TO
{
public:
    using YEARBOOK::EXPORT_TO::EXPORT_TO;
    void GetSort(CItemsSort &sort) const override;
    bool SelectGroupFolder(const QString &item) override;
};
