#pragma once
// The job's "File Properties" sheet: how images are numbered, which image is a subject's
// default primary image, the job's workspace (page "General"), and the stored sizes of the
// final and preview bitmaps in KB (page "Bitmap sizes"). It edits a copy of the values; the
// document applies them after OK. The workspace list, the "Select Workspace" dialog and the
// application option that "Set as &default" writes come in as services, so the sheet runs
// against doubles in tests.
//
// UI thread only.

#include "document/JobApplication.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <optional>

class QPushButton;
class QTabWidget;

class CPropertiesDlg : public QDialog
{
public:
    /// KB values the sheet accepts: their byte counts must fit the job's 32-bit budgets.
    static constexpr std::uint32_t kMaxKB = 4194303;

    struct Services {
        /// The description of a workspace of the list; nothing when the list has no such code.
        std::function<std::optional<QString>(const QString &code)> workspaceDescription;
        /// "Select Workspace" on the code; true on OK, the code then holds the choice (empty
        /// for no workspace).
        std::function<bool(QString &code)> selectWorkspace;
        /// Sets the application option DefaultDraftSize, in bytes.
        std::function<void(std::uint32_t bytes)> setDefaultDraftSize;
    };

    /// Base of the sheet's pages: each fills its controls from the sheet's values and hands
    /// them back on OK, refusing (with a message) values it cannot take.
    class CMyPropertyPage : public QWidget
    {
    public:
        explicit CMyPropertyPage(CPropertiesDlg &sheet);
        virtual void Load() = 0;
        /// False keeps the sheet open; the page has said why and put the focus on the field.
        virtual bool Save() = 0;

    protected:
        CPropertiesDlg &Sheet() { return m_sheet; }
        /// Places a control at its template rectangle, in dialog units of the sheet's font.
        void Place(QWidget *control, int x, int y, int width, int height);

    private:
        CPropertiesDlg &m_sheet;
    };

    CPropertiesDlg(const JobProperties &values, Services services, QWidget *parent = nullptr);
    ~CPropertiesDlg() override;

    /// The values; after OK the edited ones.
    const JobProperties &Values() const { return m_values; }
    JobProperties &EditValues() { return m_values; }
    const Services &GetServices() const { return m_services; }
    /// Shows the page at index (0 "General", 1 "Bitmap sizes").
    void SetActivePage(int index);

    /// A KB field's value: a whole number from 0 to kMaxKB, surrounding blanks allowed.
    static std::optional<std::uint32_t> ParseKB(const QString &text);

    void accept() override;

private:
    JobProperties m_values;
    Services m_services;
    QTabWidget *m_tabs = nullptr;
    CMyPropertyPage *m_general = nullptr;
    CMyPropertyPage *m_sizes = nullptr;
};
