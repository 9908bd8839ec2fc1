// A printer's Properties: the printer's own settings (paper, orientation, its queue's
// options) in a dialog of their own, never a print dialog; driven with real keys and clicks.

#include "platform/printing/DevMode.h"
#include "platform/printing/PrinterDriver.h"
#include "print/PrinterPropertiesDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// What a queue would offer, fixed here so the tests need no real one. The resolutions leave out
// the PDF printer's own, which the dialog must add to its list as a third entry.
CPrinterPropertiesDlg::Capabilities QueueOffer()
{
    CPrinterPropertiesDlg::Capabilities offer;
    offer.papers = {QPageSize(QPageSize::A4), QPageSize(QPageSize::Letter), QPageSize(QPageSize::A5)};
    offer.duplexModes = {QPrinter::DuplexNone, QPrinter::DuplexLongSide, QPrinter::DuplexShortSide};
    offer.colourModes = {QPrinter::Color, QPrinter::GrayScale};
    offer.resolutions = {300, 600};
    return offer;
}

// Moves the selection with arrow keys, as an operator would, instead of setting the index. It has
// to return void because the ASSERT macros return from the function they stand in.
void ChooseText(QComboBox *box, const QString &text)
{
    box->setFocus();
    const int target = box->findText(text);
    ASSERT_GE(target, 0) << text.toStdString();
    // At most one of the two loops moves the box; going from index 0 to 2 takes two Down presses.
    // The guard stops after ten presses, so a box that ignores the keys fails at the last assert
    // instead of hanging the test.
    for (int guard = 0; guard < 10 && box->currentIndex() < target; ++guard)
        QTest::keyClick(box, Qt::Key_Down);
    for (int guard = 0; guard < 10 && box->currentIndex() > target; ++guard)
        QTest::keyClick(box, Qt::Key_Up);
    ASSERT_EQ(box->currentIndex(), target);
}

// The dialog's buttons are found by object name: "1" accepts and "2" rejects, as the results below
// show. A missing name gives a null pointer.
QPushButton *ButtonNamed(QWidget &dialog, const QString &id)
{
    return dialog.findChild<QPushButton *>(id);
}

} // namespace

TEST(PrinterPropertiesDlg, OffersTheQueuesOwnSettingsAndWritesThemOnOk)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    // The starting values are pinned so that each later choice differs from them, and an unchanged
    // printer can be told from a changed one.
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setColorMode(QPrinter::Color);
    {
        // The scope destroys the cancelled dialog before the printer is examined and a second
        // dialog is opened on it.
        CPrinterPropertiesDlg dialog(printer, QueueOffer());
        dialog.show();
        EXPECT_EQ(dialog.Paper()->count(), 3);
        EXPECT_EQ(dialog.Duplex()->count(), 3);
        EXPECT_EQ(dialog.Resolution()->count(), 3) << "the queue's two and the printer's own";
        EXPECT_EQ(dialog.Paper()->currentText(), QPageSize(QPageSize::A4).name());
        EXPECT_TRUE(dialog.Portrait()->isChecked());
        // Nothing here prints or picks another printer.
        for (QPushButton *button : dialog.findChildren<QPushButton *>())
            EXPECT_FALSE(button->text().contains(QStringLiteral("Print"))) << button->text().toStdString();

        ChooseText(dialog.Paper(), QPageSize(QPageSize::A5).name());
        // A radio button reacts on its indicator and label, not on its whole width, so the click
        // goes four pixels from the left edge at half height.
        QTest::mouseClick(dialog.Landscape(), Qt::LeftButton, {}, QPoint(4, dialog.Landscape()->height() / 2));
        ChooseText(dialog.Duplex(), QStringLiteral("Long edge"));
        ChooseText(dialog.Colour(), QStringLiteral("Greyscale"));
        // Cancel leaves the printer as it was.
        QTest::mouseClick(ButtonNamed(dialog, QStringLiteral("2")), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), int(QDialog::Rejected));
    }
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A4);
    EXPECT_EQ(printer.colorMode(), QPrinter::Color);

    // The same choices as before but ended with OK, so the button alone accounts for the different
    // outcome.
    CPrinterPropertiesDlg dialog(printer, QueueOffer());
    dialog.show();
    ChooseText(dialog.Paper(), QPageSize(QPageSize::A5).name());
    QTest::mouseClick(dialog.Landscape(), Qt::LeftButton, {}, QPoint(4, dialog.Landscape()->height() / 2));
    ChooseText(dialog.Duplex(), QStringLiteral("Long edge"));
    ChooseText(dialog.Colour(), QStringLiteral("Greyscale"));
    QTest::mouseClick(ButtonNamed(dialog, QStringLiteral("1")), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A5);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    // (A PDF printer takes no two-sided setting; the choice reaches CUPS queues.)
    EXPECT_EQ(printer.colorMode(), QPrinter::GrayScale);
}

// The driver's document properties run this dialog (what the program installs): its answer
// comes back in the printer's settings block.
TEST(PrinterPropertiesDlg, TheDriversPropertiesAreThisDialog)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    QString shownClass;
    // Queued before the call that shows the dialog, because that call blocks until the dialog
    // closes. The timer then fires inside the dialog's own event loop and operates it from there.
    QTimer::singleShot(0, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        auto *dialog = dynamic_cast<CPrinterPropertiesDlg *>(modal);
        shownClass = modal ? QString::fromLatin1(modal->metaObject()->className()) : QStringLiteral("none");
        // If some other modal window came up, it is closed so that the blocked call can return.
        // The test then fails with that window's class name instead of waiting forever.
        if (!dialog) {
            if (modal)
                modal->close();
            return;
        }
        QTest::mouseClick(dialog->Landscape(), Qt::LeftButton, {}, QPoint(4, dialog->Landscape()->height() / 2));
        // Return reaches the default button and accepts the dialog.
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    // No papers and an empty block, so everything in the result comes from the printer as the
    // dialog left it.
    const auto block = printing::EditPrinterProperties(printer, {}, QByteArray(), true, &RunPrinterPropertiesDlg, nullptr);
    ASSERT_TRUE(block) << shownClass.toStdString();
    const auto dm = DEVMODE::FromBlock(*block);
    ASSERT_TRUE(dm);
    EXPECT_EQ(dm->dmOrientation, DEVMODE::DMORIENT_LANDSCAPE);
    // The operator never touched the two-sided setting, yet the block still states it, as simplex.
    EXPECT_TRUE(dm->dmFields & DEVMODE::DM_DUPLEX);
    EXPECT_EQ(dm->dmDuplex, DEVMODE::DMDUP_SIMPLEX);
}
