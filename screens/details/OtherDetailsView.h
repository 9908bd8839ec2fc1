#pragma once
// The lower-left pane of the Details screen: a "Field" / "Value" grid of the job's own
// detail values (when "All" is chosen) or a folder's (when a folder is chosen). An edited
// value is written back at once; graphic fields are chosen through the graphic dialog.
//
// UI thread only; lives as long as the Details frame.

#include "common/Events.h"
#include "document/details/DetailsFields.h"

#include <QWidget>

#include <memory>

class CGridCtrl;
class CTheDocument;
class IDetailsGraphics;

class COtherDetailsView : public QWidget, public EventSink
{
public:
    enum Mode { ModeNothing = 0, ModeFile = 1, ModeFolder = 2 };
    enum : int { IDC_GRID = 2710 };

    /// Graphic values are shown and chosen through graphics; without them a graphic value
    /// shows no file and opens no dialog.
    COtherDetailsView(CTheDocument *doc, std::shared_ptr<IDetailsGraphics> graphics, QWidget *parent = nullptr);
    ~COtherDetailsView() override;

    bool Create();
    void ShowFileDetails();
    void ShowFolderDetails(const QString &folder);
    void Clear();
    void Refresh();
    void StoreRowValue(int row);

    CGridCtrl *Grid() const { return m_grid; }
    Mode GetMode() const { return m_mode; }
    const QString &GetFolderId() const { return m_folder; }

    int32_t OnEvent(EventSource *source, Event *event) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void ShowDetails(const CDetailsFields &fields, const CDetailsValues &values);
    void OnEditBegin(int row, int col);

    CTheDocument *m_doc;
    std::shared_ptr<IDetailsGraphics> m_graphics;
    CGridCtrl *m_grid = nullptr;
    Mode m_mode = ModeNothing;
    QString m_folder;
    CDetailsFields m_fields;
};
