#pragma once
// The find bar of the Images mode ("Image Find"): finds images by number or file-name tag,
// by the subject or folder they are matched with (typed into a field, picked from a list
// that pops up under it, then stepped through with Next and Previous), and by a scanned
// subject id. It finds match rows and raises MatchSelectEvent for the one to show; the
// match view selects that row and announces its image, which the images view selects. An
// image in no match row is announced directly with ImageSelectEvent. Nothing in the job
// changes; failed finds beep.
//
// UI thread only.

#include "screens/images/IndividualImagesFrame.h"
#include "shell/FindBar.h"

#include <QString>

class CImageFindDlg : public CFindBar, public IImagesBar
{
public:
    static constexpr int IDD = 193;

    enum Control : int {
        IDC_OF = 3033,
        IDC_FOLDER = 3034,
        IDC_SUBJECT = 3035,
        IDC_FOLDER_FIELD = 3038,
        IDC_SUBJECT_FIELD = 3039,
        IDC_NEXT = 3237,
        IDC_PREVIOUS = 3238,
        IDC_WITH_NUMBER = 1201,
        IDC_WITH_TAG = 1202,
    };

    explicit CImageFindDlg(CTheDocument &doc);

    /// Builds the controls of template 193 as a child of parent and follows the application's
    /// and the document's events; the bar shows the job as closed until one is open.
    bool Create(QWidget *parent);
    QWidget *Widget() override { return this; }
    /// Commands reach the bar only while it is active.
    bool RouteCommand(int id, bool execute, CmdUI *ui) override;

    void TypeAhead(bool folders);
    void Pick(bool folders);
    void FindByNumberOrTag();
    void OnSubjectScan(const QString &text) override;

    /// How long a failed scan waits before its beep (tests shorten it).
    static void SetScanBeepDelay(int milliseconds);

protected:
    CCmdTarget &Commands() override { return *this; }
    bool OnFieldEnter(int id, QKeyEvent *event) override;
    void OnPickListChosen(bool folders) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    QLineEdit *LookupEdit(bool folders) const { return Field(folders ? IDC_FOLDER : IDC_SUBJECT); }
};
