// Every tool button of the running program's bars shows a picture: the mode frames' tool
// bars, their cell-layout bars, the designer's and the Tweak page's bars, and the Images
// screen's chroma-key and correction bars. A button that shows only letters is named.
#include "ShellTestSupport.h"

#include "app/ScreenFrames.h"
#include "document/Document.h"
#include "images/ImageJobFixture.h"
#include "screens/images/ImagesView.h"
#include "screens/images/IndividualImagesFrame.h"

#include <QLabel>
#include <QToolBar>
#include <QToolButton>

#include <set>

namespace {

class ToolButtonPictures : public ProgramShellTest
{
protected:
    void Start() { StartProgram(); }

    // The tool buttons under `root` that are shown when it is: a button shows a picture when
    // it has an icon drawn in a style that shows it, or an arrow.
    static std::vector<std::string> LetterButtons(QWidget *root, const char *where)
    {
        std::vector<std::string> letters;
        for (QToolButton *button : root->findChildren<QToolButton *>()) {
            if (!button->isVisibleTo(root) || button->objectName() == QLatin1String("qt_toolbar_ext_button"))
                continue;
            const bool picture = (!button->icon().isNull() && button->toolButtonStyle() != Qt::ToolButtonTextOnly)
                                 || button->arrowType() != Qt::NoArrow;
            if (!picture)
                letters.push_back(std::string(where) + ": \"" + button->text().toStdString() + "\" (tooltip \""
                                  + button->toolTip().toStdString() + "\", " + button->objectName().toStdString() + ")");
        }
        return letters;
    }
};

} // namespace

TEST_F(ToolButtonPictures, NoButtonOfAnyBarShowsOnlyLetters)
{
    Start();
    std::vector<std::string> letters;
    int walked = 0;
    std::set<QString> bars;
    for (int mode = ModeDetails; mode <= ModeDesigner; ++mode) {
        frame->SetMode(mode);
        QApplication::processEvents();
        CChildFrame *modeFrame = frame->ModeFrame(mode);
        ASSERT_NE(modeFrame, nullptr) << mode;
        const std::string where = "mode " + std::to_string(mode);
        for (const std::string &name : LetterButtons(modeFrame, where.c_str()))
            letters.push_back(name);
        for (QToolBar *bar : modeFrame->findChildren<QToolBar *>()) {
            if (bar->isVisibleTo(modeFrame))
                bars.insert(QString::number(mode) + QLatin1Char('/') + bar->objectName());
        }
        walked += int(modeFrame->findChildren<QToolButton *>().size());
    }

    // The Images screen's chroma-key bar is shown with its tool; its buttons are walked as
    // they are when it shows. The correction bar's fields show their pictures.
    auto *images = dynamic_cast<CIndividualImagesFrame *>(frame->ModeFrame(ModeImages));
    ASSERT_NE(images, nullptr);
    QWidget *chroma = images->View()->ChromaKeyBar();
    ASSERT_NE(chroma, nullptr);
    const int chromaButtons = int(chroma->findChildren<QToolButton *>().size());
    EXPECT_GE(chromaButtons, 24);
    for (const std::string &name : LetterButtons(chroma, "chroma-key bar"))
        letters.push_back(name);
    ASSERT_NE(images->CorrectionBar(), nullptr);
    QWidget *correction = images->CorrectionBar()->Widget();
    int fieldPictures = 0;
    for (QLabel *label : correction->findChildren<QLabel *>()) {
        if (!label->objectName().startsWith(QLatin1String("picture")))
            continue;
        ++fieldPictures;
        EXPECT_FALSE(label->pixmap().isNull()) << label->objectName().toStdString();
        EXPECT_TRUE(label->text().isEmpty()) << label->text().toStdString();
        EXPECT_FALSE(label->toolTip().isEmpty()) << label->objectName().toStdString();
    }
    EXPECT_EQ(fieldPictures, 9);

    EXPECT_TRUE(letters.empty()) << [&] {
        std::string all;
        for (const std::string &name : letters)
            all += name + "\n";
        return all;
    }();
    // The walk reached the bars of every mode.
    EXPECT_GE(walked, 60);
    for (const char *bar : {"1/507", "6/101"})
        EXPECT_TRUE(bars.count(QString::fromLatin1(bar))) << bar;
}
