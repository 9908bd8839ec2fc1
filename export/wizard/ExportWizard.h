#pragma once
// The export wizard: a dialog with a stack of pages and the wizard buttons (Back, Next or
// Finish, Cancel). A page is shown only while the sheet says it is active for the chosen
// export type; Next and Back skip the inactive ones. Each page is initialised the first
// time it is shown, told when it becomes current and when it is left, and decides which
// buttons are enabled (SetWizardButtons).
//
// UI thread only. Run modally: exec() returns Accepted after Finish, Rejected on Cancel.

#include <QDialog>
#include <QString>

#include <vector>

class CExport;
class CTheDocument;
class QFrame;
class QPushButton;
class QStackedWidget;

class CExportWizard : public QDialog
{
public:
    /// The buttons of SetWizardButtons.
    enum : int { ButtonBack = 1, ButtonNext = 2, ButtonFinish = 4, ButtonDisabledFinish = 8 };
    /// The buttons' control ids.
    enum : int { IdBack = 12323, IdNext = 12324, IdFinish = 12325, IdCancel = 2 };

    class PAGE;

    /// doc and exportRun are not owned and outlive the sheet.
    CExportWizard(CTheDocument &doc, CExport &exportRun, QWidget *parent = nullptr);
    ~CExportWizard() override;

    CTheDocument &GetDocument() const { return m_doc; }
    CExport &GetExport() const { return m_export; }

    /// Adds a page at the end; the sheet owns it. The first page added is shown first.
    void AddPage(PAGE *page);
    int GetPageCount() const { return int(m_pages.size()); }
    PAGE *GetPage(int index) const;
    int GetActiveIndex() const { return m_active; }
    PAGE *GetActivePage() const { return GetPage(m_active); }

    /// Whether the page at the index takes part for the current choices.
    virtual bool IsPageActive(int index) const;
    /// The template id of the first active page after the current one; -1 when none.
    int GetNextPageId() const;
    /// The template id of the nearest active page before the current one; -1 when none.
    int GetPreviousPageId() const;

    /// Enables Back, Next (1, 2) and shows Finish (4) in Next's place; 8 shows Finish there
    /// disabled.
    void SetWizardButtons(int buttons);
    int GetWizardButtons() const { return m_buttons; }

    /// The button actions, as the buttons run them.
    void PressBack();
    void PressNext();
    void PressFinish();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int IndexOfTemplate(int templateId) const;
    void Activate(int index);
    /// Leaves the current page for the page with that template id (-1: stay).
    void GoTo(int templateId);

    CTheDocument &m_doc;
    CExport &m_export;
    std::vector<PAGE *> m_pages;
    std::vector<bool> m_initialised;
    int m_active = -1;
    int m_buttons = 0;
    QStackedWidget *m_stack;
    QPushButton *m_back;
    QPushButton *m_next;
    QPushButton *m_finish;
    QPushButton *m_cancel;
};

/// The base of the wizard's pages: a page of the stack with its template id and caption.
class CExportWizard::PAGE : public QWidget
{
public:
    PAGE(int templateId, const QString &caption);

    int GetTemplateId() const { return m_templateId; }
    const QString &GetCaption() const { return m_caption; }
    CExportWizard *GetSheet() const { return m_sheet; }
    CTheDocument &GetDocument() const { return m_sheet->GetDocument(); }
    CExport &GetExport() const { return m_sheet->GetExport(); }

    /// The first time the page is shown.
    virtual void OnInitDialog() {}
    /// Each time the page becomes current.
    virtual void OnSetActive() {}
    /// When the page is left by Back or Next; false keeps it.
    virtual bool OnKillActive() { return true; }
    /// The template id of the page Next goes to; -1 stays.
    virtual int OnWizardNext() { return m_sheet->GetNextPageId(); }
    /// The template id of the page Back goes to; -1 stays.
    virtual int OnWizardBack() { return m_sheet->GetPreviousPageId(); }
    /// Finish; false keeps the wizard open.
    virtual bool OnWizardFinish() { return true; }

protected:
    void SetWizardButtons(int buttons) { m_sheet->SetWizardButtons(buttons); }

private:
    friend class CExportWizard;
    int m_templateId;
    QString m_caption;
    CExportWizard *m_sheet = nullptr;
};
