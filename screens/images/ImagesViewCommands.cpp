// The images view's image commands: remove, delete with subjects, insert blanks, status and
// tag switches, rotations, duplicates, masks and backgrounds, and the chroma-key clipboard.
#include "screens/images/ImagesView.h"

#include "common/MyException.h"
#include "controls/ControlCommon.h"
#include "design/JobGraphics.h"
#include "document/Document.h"
#include "document/details/DetailsFields.h"
#include "document/details/DetailsValues.h"
#include "engine/imaging/Bitmap.h"
#include "images/ImageSelectionEvents.h"
#include "images/JobBackgrounds.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImageOperations.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/MessageBox.h"
#include "screens/images/ImagesOptions.h"
#include "screens/images/ImagesWaitCursor.h"

#include <algorithm>
#include <map>

namespace {

// What the mask and background commands remember for the rest of the run (never saved).
struct PictureCommandMemory
{
    QString maskFolder, backgroundFolder;
    QString maskField, backgroundField;
};

// The static is built on the first call and shared by every images view. It is handed out by
// reference, so a caller that keeps the reference and assigns to it changes what the next command
// starts from.
PictureCommandMemory &PictureMemory()
{
    static PictureCommandMemory memory;
    return memory;
}

// The text after the last "\", "/" or ":".
QString FileNamePart(const QString &path)
{
    // lastIndexOf gives -1 for a separator that does not occur, so a bare name cuts at -1 and
    // mid(0) returns it whole. "C:\art\sky.png" gives "sky.png", and "C:sky.png" gives the same
    // through the colon.
    const qsizetype cut = std::max({path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')),
                                    path.lastIndexOf(QLatin1Char(':'))});
    return path.mid(cut + 1);
}

// Unlike FileNamePart, a colon does not count as a separator here: "C:\art\sky.png" gives
// "C:\art", while "C:sky.png" and "sky.png" both give an empty string.
QString FolderPart(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return cut < 0 ? QString() : path.left(cut);
}

// A picture file loaded as the document loads original images; null when it cannot be.
std::shared_ptr<jvqImage::IBitmap> LoadPictureFile(const QString &path)
{
    if (path.isEmpty())
        return nullptr;
    auto bitmap = jvqImage::CreateBitmap();
    bitmap->Reset(0);
    // Only S_OK counts as loaded; any other result, even another success code, yields null, and
    // the callers then leave the images alone.
    if (bitmap->LoadFile(path, 0) != S_OK)
        return nullptr;
    return bitmap;
}

// Takes the first field whose name matches without regard to case. The pointer leads into the
// caller's field list, so it holds only while that list is unchanged; null means no such field.
const CDetailsFields::FIELD *FindFieldByName(const CDetailsFields &fields, const QString &name)
{
    for (std::int32_t i = 0; i < fields.GetCount(); ++i)
        if (fields.GetAt(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return &fields.GetAt(i);
    return nullptr;
}

} // namespace

bool CImagesView::RouteCommand(int id, bool execute, CmdUI *ui)
{
    // The focus test comes before both the update query and the execution, so while the list lacks
    // the focus this view reports the remove command as not handled.
    if (id == ID_REMOVE_IMAGES && !(m_list && m_list->hasFocus()))
        return false;
    return CCmdTarget::RouteCommand(id, execute, ui);
}

// False as well while the list does not exist yet, so command updates can ask at any time.
bool CImagesView::HasSelection() const
{
    return m_list && m_list->GetSelectedCount() > 0;
}

// Stricter than a bare !IsReadOnly() test: with no job open this is false whatever the read-only
// flag says.
bool CImagesView::IsWritable() const
{
    return m_doc.IsOpen() && !m_doc.IsReadOnly();
}

// The focus test is repeated here because ID_EDIT_DELETE runs this method too, and RouteCommand
// checks the focus for ID_REMOVE_IMAGES only. The veto is asked before the user is, so a refused
// removal shows no question.
void CImagesView::RemoveSelectedImages()
{
    if (!m_list || !m_list->hasFocus() || m_doc.IsReadOnly())
        return;
    // The ids are taken once, so the veto, the question and the removal all concern the same
    // images even if the selection changes in between.
    const ID_LIST ids(SelectedIds());
    if (VetoRemoveImages(ids))
        return;
    if (ShowMessageBox(QStringLiteral("Are you sure you want to delete these images?"), QString(), MB_YESNO, this) != IDYES)
        return;
    ShowError([&] {
        JobImageOperations::Of(m_doc).RemoveImages(ids);
        // Fired inside the guarded block, so a removal that throws announces no selection change.
        ImageSelectionChangeEvent change;
        m_doc.FireEvent(change);
    });
}

void CImagesView::DeleteWithSubjects()
{
    if (m_doc.IsReadOnly())
        return;
    const std::vector<QString> ids = SelectedIds();
    if (ShowMessageBox(QStringLiteral("Are you sure you want to delete these images?"), QString(), MB_YESNO, this) != IDYES)
        return;
    ShowError([&] {
        // Each image's row is looked up just before its own removal, since the steps for earlier
        // images may already have changed the match table.
        for (const QString &id : ids) {
            const QString row = m_doc.GetMatchIdForImage(id);
            if (!row.isEmpty()) {
                // The subject must go before Unmatch, because its id is found through the row's
                // match. RemoveMatchIfBlank comes last, when the row has lost its subject and its
                // image link has been dealt with.
                if (m_doc.IsMatchedWithSubject(row))
                    m_doc.RemoveItem(m_doc.GetMatchedSubjectId(row));
                m_doc.Unmatch(row);
                m_doc.RemoveMatchIfBlank(row);
            }
            JobImageOperations::Of(m_doc).RemoveImageAndCompact(id);
        }
    });
    // Stands outside the guarded block, unlike in RemoveSelectedImages: if an error ends the loop
    // halfway, the images deleted before it still have to be announced.
    ImageSelectionChangeEvent change;
    m_doc.FireEvent(change);
}

void CImagesView::InsertBlanks()
{
    if (m_doc.IsReadOnly())
        return;
    // By image number, not list position: in a filtered view the list skips images, and
    // each blank must land in front of its own image.
    std::vector<std::int32_t> numbers;
    for (const QString &id : SelectedIds())
        numbers.push_back(JobImageAdjustments::Of(m_doc).GetImageNumber(id));
    // The ascending order is what makes the offset k below right: when blank k goes in, exactly k
    // blanks already stand in front of its image.
    std::sort(numbers.begin(), numbers.end());
    ShowError([&] {
        // With images 3 and 5 selected, the calls use positions 3 - 1 + 0 = 2 and 5 - 1 + 1 = 5.
        // The second is one higher than 5 - 1 because the first blank has pushed image 5 back by
        // one.
        for (std::size_t k = 0; k < numbers.size(); ++k)
            JobImageOperations::Of(m_doc).InsertImage(numbers[k] - 1 + std::int32_t(k), QString(), QString(), false,
                                                      IMPORT_ADJUST());
    });
}

void CImagesView::DuplicateSelected()
{
    if (m_doc.IsReadOnly())
        return;
    ImagesWaitCursor wait;
    // Taken before the first copy is made, so that the loop walks the original selection and not a
    // list that grows under it.
    const std::vector<QString> ids = SelectedIds();
    ShowError([&] {
        ID_LIST copies;
        for (const QString &id : ids) {
            const QString copy = JobImageOperations::Of(m_doc).DuplicateImage(id, false);
            // An empty id means no copy was made; that image is skipped and the others still get
            // theirs. Afterwards the selection moves from the originals to the copies.
            if (!copy.isEmpty())
                copies.Add(copy);
        }
        SelectImages(copies);
    });
}

void CImagesView::CopyChromaKey()
{
    if (m_tool != ImageToolChromaKey || !HasSelection()) {
        ControlBeep(MB_OK_BEEP);
        return;
    }
    // Only the first selected image's key is copied, areas included. The HasSelection test above
    // matters here, because front() needs at least one id.
    ShowError([&] { m_keyClipboard = JobImageAdjustments::Of(m_doc).GetImageChromaKey(SelectedIds().front()); });
}

void CImagesView::PasteChromaKey()
{
    if (m_tool != ImageToolChromaKey || !HasSelection()) {
        ControlBeep(MB_OK_BEEP);
        return;
    }
    ShowError([&] {
        for (const QString &id : SelectedIds()) {
            const CHROMAKEY own = JobImageAdjustments::Of(m_doc).GetImageChromaKey(id);
            // Everything comes from the clipboard except the two area lists, which are put back
            // from the image itself: areas are drawn for one picture, while the other settings can
            // be shared between pictures.
            CHROMAKEY key = m_keyClipboard;
            key.areas1 = own.areas1;
            key.areas2 = own.areas2;
            JobImageAdjustments::Of(m_doc).SetImageChromaKey(id, key);
        }
        // Called once after the loop, so a paste onto several images closes as one undo step and
        // not as one for each image.
        JobImageAdjustments::Of(m_doc).BeginChromaKeyUndoStep();
    });
}

void CImagesView::SetPictureFromFile(bool background)
{
    if (m_doc.IsReadOnly())
        return;
    // A reference into the remembered values, so the assignment below is what stores the folder.
    // Masks and backgrounds each keep their own.
    QString &folder = background ? PictureMemory().backgroundFolder : PictureMemory().maskFolder;
    ui::FileDialogRequest request;
    request.mode = ui::FileDialogRequest::OpenFile;
    request.directory = folder;
    request.filter = ui::QtFileFilter(QStringLiteral("Bitmap Files (*.bmp;*.png;*.jpg;*.tif)|*.bmp;*.png;*.jpg;*.tif|"
                                                     "All Files (*.*)|*.*||"));
    request.confirmOverwrite = true;
    request.parent = this;
    const auto answer = ui::CurrentDialogs().FileDialog(request);
    if (!answer || answer->files.isEmpty())
        return;
    const QString path = answer->files.front();
    // Stored before the picture is loaded, so the next dialog opens in this folder even when the
    // chosen file turns out to be unreadable.
    folder = FolderPart(path);
    const auto bitmap = LoadPictureFile(path);
    if (!bitmap)
        return;
    ShowError([&] {
        // The picture is added to the job once, and the name the job returns is then given to each
        // selected image. That returned name has to be used, not the file's, as it is the one the
        // job knows the picture by.
        const QString name = background ? JobBackgrounds::Of(m_doc).AddBackground(bitmap, FileNamePart(path))
                                        : JobBackgrounds::Of(m_doc).AddMask(bitmap, FileNamePart(path));
        ImagesWaitCursor wait;
        for (const QString &id : SelectedIds()) {
            if (background) {
                JobBackgrounds::Of(m_doc).SetImageBackgroundName(id, name);
                // Naming a picture does not show it by itself, so the switch is turned on as a
                // separate step, after the name is in place.
                JobImageAdjustments::Of(m_doc).SetImageBackgroundOn(id, true);
            } else {
                JobBackgrounds::Of(m_doc).SetImageMaskName(id, name);
                JobImageAdjustments::Of(m_doc).SetImageMaskOn(id, true);
            }
        }
    });
}

void CImagesView::SetPictureFromField(bool background)
{
    if (m_doc.IsReadOnly())
        return;
    QString &lastField = background ? PictureMemory().backgroundField : PictureMemory().maskField;
    const CDetailsFields &fields = m_doc.GetItemFields();
    const QString caption = background ? QStringLiteral("Set Background From Field") : QStringLiteral("Set Mask From Field");
    // A working copy: the chooser starts from the last field and overwrites it. If the user
    // cancels, the method returns before lastField is assigned, and the remembered field stays as
    // it was.
    QString chosen = lastField;
    const ImagesFieldChooser &chooser = m_services.chooseField;
    if (!chooser || !chooser(fields, caption, chosen))
        return;
    lastField = chosen;
    const CDetailsFields::FIELD *field = FindFieldByName(fields, chosen);
    if (!field || field->name.isEmpty())
        return;
    // Copied out of the field list, so the loop below does not depend on the pointer into that
    // list while it changes images.
    const QString fieldId = field->id;

    std::map<QString, QString> names; // field text -> the job's mask or background name
    ShowError([&] {
        for (const QString &id : SelectedIds()) {
            QString text;
            const QString row = m_doc.GetMatchIdForImage(id);
            if (!row.isEmpty() && m_doc.IsMatchedWithSubject(row))
                text = VariantToText(m_doc.GetItemValue(m_doc.GetMatchedSubjectId(row), fieldId));
            // Covers an image without a row, a row without a subject and a subject whose field is
            // blank. Such an image keeps the mask or background it already has.
            if (text.isEmpty())
                continue;
            QString name;
            // Images whose subjects hold the same text share one added picture: ten subjects with
            // "Sky" load the file and add a background once, and the other nine take the name from
            // the map.
            if (const auto known = names.find(text); known != names.end()) {
                name = known->second;
            } else {
                const QString path = JobGraphics::Of(m_doc).FindGraphicFile(text);
                // Only a picture that loads enters the map. For a text without a usable file the
                // name stays empty, the image is skipped, and the search runs again for the next
                // image with that text.
                if (const auto bitmap = LoadPictureFile(path)) {
                    name = background ? JobBackgrounds::Of(m_doc).AddBackground(bitmap, FileNamePart(path))
                                      : JobBackgrounds::Of(m_doc).AddMask(bitmap, FileNamePart(path));
                    names.emplace(text, name);
                }
            }
            if (name.isEmpty())
                continue;
            if (background) {
                JobBackgrounds::Of(m_doc).SetImageBackgroundName(id, name);
                JobImageAdjustments::Of(m_doc).SetImageBackgroundOn(id, true);
            } else {
                JobBackgrounds::Of(m_doc).SetImageMaskName(id, name);
                JobImageAdjustments::Of(m_doc).SetImageMaskOn(id, true);
            }
        }
    });
}

// Binds each command id to an action and, for most, an update that sets the enabled or checked
// state. The helpers return closures that outlive this call, so those capture `this`, the work and
// the member pointers by value; only statusCommand itself, used within this method, captures by
// reference.
void CImagesView::RegisterImageCommands()
{
    const auto writableSelection = [this](CmdUI &ui) { ui.enabled = IsWritable() && HasSelection(); };
    // Differs from writableSelection in not asking whether a job is open; the selection test still
    // has to pass.
    const auto notReadOnlySelection = [this](CmdUI &ui) { ui.enabled = !m_doc.IsReadOnly() && HasSelection(); };
    // Runs work for every selected image under the wait cursor, unless the job is read-only.
    const auto forEachSelected = [this](std::function<void(const QString &)> work) {
        return [this, work] {
            if (m_doc.IsReadOnly())
                return;
            ImagesWaitCursor wait;
            ShowError([&] {
                for (const QString &id : SelectedIds())
                    work(id);
            });
        };
    };
    // Turns and tags make no read-only test, in the command or its update.
    const auto anySelected = [this](std::function<bool(const QString &)> test) {
        return [this, test](CmdUI &ui) {
            // Cleared first, so the command stays greyed if the test throws or no selected image
            // passes. The first image that passes ends the search.
            ui.enabled = false;
            ReportExceptions([&] {
                for (const QString &id : SelectedIds())
                    if (test(id)) {
                        ui.enabled = true;
                        return;
                    }
            });
        };
    };
    const auto setForSelected = [this](std::function<void(const QString &)> work) {
        return [this, work] {
            ShowError([&] {
                for (const QString &id : SelectedIds())
                    work(id);
            });
        };
    };

    OnCommand(ID_REMOVE_IMAGES, [this] { RemoveSelectedImages(); },
              [this](CmdUI &ui) { ui.enabled = IsWritable() && HasSelection(); });
    // Enabled by the selection alone, even in a read-only job; RemoveSelectedImages does the
    // refusing itself.
    OnCommand(ID_EDIT_DELETE, [this] { RemoveSelectedImages(); }, [this](CmdUI &ui) { ui.enabled = HasSelection(); });
    OnCommand(ID_DELETE_WITH_SUBJECT, [this] { DeleteWithSubjects(); }, writableSelection);
    OnCommand(ID_INSERT_BLANKS, [this] { InsertBlanks(); },
              [this](CmdUI &ui) { ui.enabled = IsWritable() && !m_doc.AreImagesIndexed() && HasSelection(); });
    OnCommand(
        ID_ADD_BLANK,
        [this] {
            if (!m_doc.IsReadOnly())
                ShowError([&] {
                    JobImageOperations::Of(m_doc).InsertImage(-1, QString(), QString(), false, IMPORT_ADJUST());
                });
        },
        [this](CmdUI &ui) { ui.enabled = IsWritable() && !m_doc.AreImagesIndexed(); });
    // A status bit of the selected images: the command sets it to `on`; enabled while a
    // selected image has it the other way.
    const auto statusCommand = [&](int id, void (JobImageAdjustments::*set)(const QString &, bool),
                                   bool (JobImageAdjustments::*is)(const QString &), bool on) {
        OnCommand(id, setForSelected([this, set, on](const QString &image) {
                      (JobImageAdjustments::Of(m_doc).*set)(image, on);
                  }),
                  anySelected([this, is, on](const QString &image) {
                      return (JobImageAdjustments::Of(m_doc).*is)(image) != on;
                  }));
    };
    // On and off share one setter and one test with opposite values. With one image off and two on
    // among the selected, both commands are enabled: one still has two images to change, the other
    // has one.
    statusCommand(ID_IMAGES_OFF, &JobImageAdjustments::SetImageOff, &JobImageAdjustments::IsImageOff, true);
    statusCommand(ID_IMAGES_ON, &JobImageAdjustments::SetImageOff, &JobImageAdjustments::IsImageOff, false);
    statusCommand(ID_TAG_IMAGES, &JobImageAdjustments::SetImageTagged, &JobImageAdjustments::IsImageTagged, true);
    statusCommand(ID_UNTAG_IMAGES, &JobImageAdjustments::SetImageTagged, &JobImageAdjustments::IsImageTagged, false);
    // A display option that its command turns over; checked while the option is on.
    const auto displayOption = [this](int id, bool IMAGES_OPTIONS::*option) {
        OnCommand(
            id,
            [this, option] {
                // The options are read afresh at each run, so the flip starts from the stored
                // state and the other display options are written back as they were.
                IMAGES_OPTIONS options = Options().Read();
                options.*option = !(options.*option);
                Options().WriteDisplay(options);
                if (m_list)
                    m_list->Redraw();
            },
            [this, option](CmdUI &ui) { ui.checked = Options().Read().*option; });
    };
    displayOption(ID_SHOW_FILE_NAMES, &IMAGES_OPTIONS::showFileNames);
    displayOption(ID_SHOW_TAGGED, &IMAGES_OPTIONS::showTagged);

    // Undo and redo have no menu item, only keys: their updates leave them enabled so that a
    // key that cannot act beeps. Copy and paste are greyed in the menu outside the tool; run
    // directly they beep as well.
    const auto chromaKeyStep = [this](bool redo) {
        return [this, redo] {
            // The tool is tested first, so outside the chroma-key tool the undo history is not
            // consulted at all. The update is left out of the registrations below on purpose of
            // the beep.
            if (m_tool != ImageToolChromaKey
                || !(redo ? JobImageAdjustments::Of(m_doc).CanRedoChromaKey()
                          : JobImageAdjustments::Of(m_doc).CanUndoChromaKey()))
                ControlBeep(MB_OK_BEEP);
            else if (redo)
                ShowError([&] { JobImageAdjustments::Of(m_doc).RedoChromaKey(); });
            else
                ShowError([&] { JobImageAdjustments::Of(m_doc).UndoChromaKey(); });
        };
    };
    OnCommand(ID_EDIT_UNDO, chromaKeyStep(false));
    OnCommand(ID_EDIT_REDO, chromaKeyStep(true));
    OnCommand(ID_EDIT_COPY, [this] { CopyChromaKey(); }, [this](CmdUI &ui) { ui.enabled = m_tool == ImageToolChromaKey && HasSelection(); });
    OnCommand(ID_EDIT_PASTE, [this] { PasteChromaKey(); }, [this](CmdUI &ui) { ui.enabled = m_tool == ImageToolChromaKey && HasSelection(); });

    OnCommand(ID_REFRESH,
              forEachSelected([this](const QString &id) { JobImageAdjustments::Of(m_doc).RefreshImageFromDisk(id); }),
              writableSelection);
    OnCommand(ID_ROTATE_LEFT,
              forEachSelected([this](const QString &id) { JobImageAdjustments::Of(m_doc).RotateImageLeft(id); }),
              writableSelection);
    OnCommand(ID_ROTATE_RIGHT,
              forEachSelected([this](const QString &id) { JobImageAdjustments::Of(m_doc).RotateImageRight(id); }),
              writableSelection);
    OnCommand(ID_ROTATE_180,
              forEachSelected([this](const QString &id) { JobImageAdjustments::Of(m_doc).RotateImage180(id); }),
              writableSelection);
    // Both slight turns use the same method with opposite signs: -5 turns right and 5 turns left.
    OnCommand(ID_ROTATE_SLIGHTLY_RIGHT, forEachSelected([this](const QString &id) {
                  JobImageAdjustments::Of(m_doc).RotateImageSlightly(id, -5);
              }),
              writableSelection);
    OnCommand(ID_ROTATE_SLIGHTLY_LEFT,
              forEachSelected([this](const QString &id) { JobImageAdjustments::Of(m_doc).RotateImageSlightly(id, 5); }),
              writableSelection);
    OnCommand(ID_DUPLICATE, [this] { DuplicateSelected(); }, notReadOnlySelection);
    OnCommand(ID_MASK_ON,
              forEachSelected([this](const QString &id) { JobImageAdjustments::Of(m_doc).SetImageMaskOn(id, true); }),
              notReadOnlySelection);
    OnCommand(ID_MASK_OFF,
              forEachSelected([this](const QString &id) { JobImageAdjustments::Of(m_doc).SetImageMaskOn(id, false); }),
              notReadOnlySelection);
    OnCommand(ID_BACKGROUND_ON, forEachSelected([this](const QString &id) {
                  JobImageAdjustments::Of(m_doc).SetImageBackgroundOn(id, true);
              }),
              notReadOnlySelection);
    OnCommand(ID_BACKGROUND_OFF, forEachSelected([this](const QString &id) {
                  JobImageAdjustments::Of(m_doc).SetImageBackgroundOn(id, false);
              }),
              notReadOnlySelection);
    // The flag picks the kind of picture for the shared method: false for the mask, true for the
    // background.
    OnCommand(ID_MASK_SET, [this] { SetPictureFromFile(false); }, notReadOnlySelection);
    OnCommand(ID_BACKGROUND_SET, [this] { SetPictureFromFile(true); }, notReadOnlySelection);
    OnCommand(ID_MASK_FROM_FIELD, [this] { SetPictureFromField(false); }, notReadOnlySelection);
    OnCommand(ID_BACKGROUND_FROM_FIELD, [this] { SetPictureFromField(true); }, notReadOnlySelection);
}
