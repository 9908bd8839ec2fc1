#pragma once
// The right-hand pane of the Details screen: a tab control whose one tab, " Subjects ",
// holds the subjects table page. The pane lays its controls out as its template places
// them and keeps their distance to the right and bottom edges as it grows; below the
// template's minimum size it hides them and asks to be enlarged. Commands are offered to
// the page first, so the table's commands work wherever the focus is in the screen.
//
// UI thread only; lives as long as the Details frame.

#include "shell/CommandTarget.h"
#include "common/Events.h"
#include "screens/details/DetailsServices.h"

#include <QRect>
#include <QWidget>

#include <map>
#include <memory>

class CTheDocument;
class QTabWidget;

/// The activation mix-in of a screen's panes: the owner changes the flag and then calls
/// SetActive, only when the value really changes.
class CActive
{
public:
    virtual ~CActive() = default;
    virtual void SetActive(bool active) = 0;
    bool m_active = false;
};

class CDetailsDataView : public QWidget, public CActive, public CCmdTarget
{
public:
    /// The page protocol of the view's pages.
    class CPage : public QWidget, public EventSink, public CCmdTarget
    {
    public:
        using QWidget::QWidget;
        virtual bool Create(QWidget *parent, int id) = 0;
        virtual void SetActive(bool active) = 0;
        virtual void ShowAllItems() = 0;
        virtual void ShowNoItems() = 0;
        virtual void ShowFolderItems(const QString &folder) = 0;
        virtual void SelectItem(const QString &item) = 0;
    };

    static constexpr int kTemplateWidthDu = 167;
    static constexpr int kTemplateHeightDu = 161;

    /// The page takes the screen's services from the view.
    CDetailsDataView(CTheDocument *doc, DetailsServices services, QWidget *parent = nullptr);
    ~CDetailsDataView() override;

    bool Create();
    CTheDocument *GetDocument() const { return m_doc; }
    const DetailsServices &Services() const { return m_services; }

    void ShowAllItems();
    void ShowNoItems();
    void ShowFolderItems(const QString &folder);
    void SelectItem(const QString &item);
    void SetActive(bool active) override;

    bool RouteCommand(int id, bool execute, CmdUI *ui) override;

    CPage *GetPage() const { return m_page.get(); }
    QTabWidget *GetTab() const { return m_tab; }
    bool IsTooSmall() const { return m_tooSmall; }
    /// The template's size in pixels of the screen's base units.
    QSize TemplateSize() const;
    /// The hint drawn while the pane is too small.
    static QString EnlargeHint();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void LayOut();

    CTheDocument *m_doc;
    DetailsServices m_services;
    QTabWidget *m_tab = nullptr;
    QWidget *m_placeholder = nullptr;
    std::unique_ptr<CPage> m_page;
    bool m_tooSmall = false;
    bool m_layoutRecorded = false;
    std::map<QWidget *, QRect> m_layout;
    int m_templateWidth = 0;
    int m_templateHeight = 0;
};
