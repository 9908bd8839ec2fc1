// Edit image from the Poses images pane with a shell script as the external editor: a new
// bitmap coming back clears the subject's retouch mark; an editor that changes nothing keeps it.
#include "PosesImagesViewSupport.h"

#include "images/EditImage.h"

#include <QFile>
#include <QPushButton>
#include <QTimer>

using namespace posesimages;

namespace {

struct PosesImagesEdit : PosesImagesJob {
    /// An editor that overwrites each file with a new picture (rewrite), or leaves it alone,
    /// and then leaves a mark that it is done.
    void InstallEditor(bool rewrite)
    {
        QImage picture(30, 20, QImage::Format_RGB32);
        picture.fill(QColor(10, 200, 40));
        ASSERT_TRUE(picture.save(job.Path(QStringLiteral("new.png"))));
        const QString script = QStringLiteral("#!/bin/sh\n%1: > '%2/done'\n")
                                   .arg(rewrite ? QStringLiteral("for f in \"$@\"; do cp '%1/new.png' \"$f\"; done\n").arg(job.dir.path())
                                                : QString(),
                                        job.dir.path());
        QFile file(job.Path(QStringLiteral("editor.sh")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script.toUtf8());
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        job.app.editImageProgram = file.fileName();
    }

    /// Presses Continue in the wait dialog once the editor is done.
    void PressContinueWhenDone()
    {
        auto *poll = new QTimer(host.get());
        QObject::connect(poll, &QTimer::timeout, [this, poll] {
            if (!QFile::exists(job.Path(QStringLiteral("done"))))
                return;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->objectName() == QString::number(CEditImage::CWaitDlg::IDD) && w->isVisible()) {
                    poll->stop();
                    QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("1")), Qt::LeftButton);
                    return;
                }
        });
        poll->start(20);
    }
};

} // namespace

TEST_F(PosesImagesEdit, ANewBitmapClearsTheRetouchMark)
{
    InstallEditor(true);
    job.doc->SetItemRetouch(subject, true);
    MakeView();
    EXPECT_FALSE(State(ID_EDIT_IMAGE).enabled); // three cells, none selected
    Click(1);
    ASSERT_TRUE(State(ID_EDIT_IMAGE).enabled);
    PressContinueWhenDone();
    EXPECT_TRUE(Run(ID_EDIT_IMAGE));
    EXPECT_EQ(job.DraftWidth(Image(2)), 30);
    EXPECT_FALSE(job.doc->GetItemRetouch(subject));
}

TEST_F(PosesImagesEdit, AnUnchangedImageKeepsTheRetouchMark)
{
    InstallEditor(false);
    job.doc->SetItemRetouch(subject, true);
    MakeView();
    view->SelectSubject(other); // one cell: it is edited without a selection
    job.doc->SetItemRetouch(other, true);
    ASSERT_TRUE(State(ID_EDIT_IMAGE).enabled);
    PressContinueWhenDone();
    EXPECT_TRUE(Run(ID_EDIT_IMAGE));
    EXPECT_TRUE(job.doc->GetItemRetouch(other));
}
