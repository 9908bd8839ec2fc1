#pragma once
// The detail field definitions sheet: the subjects', folders' and job's own fields, each
// with a name, a type and (for subjects and folders) a special role, and through
// "As &tags ..." the identifying texts of subjects and folders. It works on the copies the
// caller fills in and changes nothing else; the caller takes the copies back after OK.
//
// UI thread only.

#include "document/details/DetailsFields.h"
#include "document/details/DetailsTags.h"

#include <QDialog>

#include <memory>
#include <vector>

class CGridCtrl;
class QPushButton;
class QTabWidget;
struct DETAILSDEF;

class CDetailsFieldsDlg : public QDialog
{
public:
    /// The fields page's "As tags ..." button.
    enum : int { IDC_AS_TAGS = 3032 };
    /// One page: a grid of the fields of one kind.
    class CDetailsFieldsPpg : public QWidget
    {
    public:
        CDetailsFieldsPpg(CDetailsFieldsDlg *sheet, CDetailsFields *target, CDetailsTags *tags,
                          std::vector<int> specials, QWidget *parent);
        /// Builds the grid's list; false (after the message, with the focus on the cell) on
        /// a duplicate name or special role.
        bool BuildFieldList(CDetailsFields &result);
        bool OnKillActive();
        bool OnOK();
        CGridCtrl *Grid() const { return m_grid; }
        const CDetailsTags &WorkingTags() const { return m_working; }
        CDetailsTags &WorkingTags() { return m_working; }
        void Add();
        void Remove();
        void Move(int delta);
        void EditTags();

    private:
        void FillGrid();
        void UpdateButtons();

        CDetailsFieldsDlg *m_sheet;
        CDetailsFields *m_target;
        CDetailsTags *m_tags;
        std::vector<int> m_specials;
        CGridCtrl *m_grid = nullptr;
        CDetailsTags m_working;
        QPushButton *m_remove = nullptr;
        QPushButton *m_up = nullptr;
        QPushButton *m_down = nullptr;
    };

    explicit CDetailsFieldsDlg(QWidget *parent = nullptr);
    ~CDetailsFieldsDlg() override;

    /// Fills the copies from a definition, and the definition back from them.
    void SetDefinition(const DETAILSDEF &definition);
    void GetDefinition(DETAILSDEF &definition) const;

    /// Builds the pages (call after the copies are filled); exec does it when not done.
    void BuildPages();
    int exec() override;
    void accept() override;

    CDetailsFieldsPpg *Page(int index) const { return m_pages[std::size_t(index)]; }
    QTabWidget *Tabs() const { return m_tabs; }

    CDetailsFields m_fileFields;
    CDetailsFields m_folderFields;
    CDetailsFields m_itemFields;
    CDetailsFields m_imageFields;
    CDetailsTags m_folderTags;
    CDetailsTags m_itemTags;
    CDetailsTags m_imageTags;

private:
    QTabWidget *m_tabs = nullptr;
    std::vector<CDetailsFieldsPpg *> m_pages;
    int m_current = 0;
};

/// The application's Fields dialog: runs the sheet on the definition; true on OK.
bool EditDetailsFieldsWithDialog(DETAILSDEF &definition, QWidget *parent);

/// The identifying texts of one kind of object: two patterns into which field tokens can be
/// inserted.
class CDetailsTagsDlg : public QDialog
{
public:
    enum : int { IDC_MATCH_TABLE_TEXT = 3022, IDC_IDENTIFYING_TEXT = 3102 };
    CDetailsTagsDlg(CDetailsTags &tags, const CDetailsFields *fields, QWidget *parent);
    void accept() override;
    /// Inserts "@<" + the field's name + ">" over the selection of the focused edit box;
    /// nothing without a field list or with the focus elsewhere.
    void InsertField(int index);
    /// The field menu of the picture control; the chosen index, or -1.
    int ChooseField();

private:
    CDetailsTags &m_tags;
    const CDetailsFields *m_fields;
    class QPlainTextEdit *m_identifying = nullptr;
    class QPlainTextEdit *m_matchTable = nullptr;
    class QPlainTextEdit *m_lastEdit = nullptr;
};

/// Picks one text field of a field list; gives the name back in capitals.
class CSelectFieldDlg : public QDialog
{
public:
    enum : int { IDC_FIELD_TYPE = 3392 };
    CSelectFieldDlg(const CDetailsFields &fields, const QString &title, const QString &groupCaption,
                    const QString &chosen, QWidget *parent);
    ~CSelectFieldDlg() override;
    void accept() override;
    QString GetChosenName() const { return m_chosen; }
    class CMenuListCtl *FieldList() const { return m_list; }

private:
    void UpdateControls();
    CDetailsFields m_fields;
    QString m_chosen;
    class CMenuListCtl *m_list = nullptr;
    class QLabel *m_typeLabel = nullptr;
    QPushButton *m_ok = nullptr;
    std::unique_ptr<class CDetailsFieldPicker> m_picker;
};
