// Check boxes and radio buttons keep their whole text inside the width a dialog template
// gives them: the template style draws the 13-pixel box and the small gap templates allow.
#include "platform/ui/ControlMetrics.h"
#include "platform/ui/DialogLayout.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontDatabase>
#include <QImage>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>

#include <memory>

namespace {

// The rightmost column with ink of the control painted wide enough for anything.
int RightmostInk(QAbstractButton &button)
{
    button.resize(400, button.height());
    QImage image(button.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    button.render(&image);
    for (int x = image.width() - 1; x >= 0; --x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 128)
                return x;
    return -1;
}

} // namespace

TEST(ControlMetrics, TemplateWidthsHoldTheirTexts)
{
    if (!QFontDatabase::families().contains(QStringLiteral("Liberation Sans")))
        GTEST_SKIP() << "Liberation Sans is not installed";
    std::unique_ptr<QStyle> style(ui::MakeTemplateControlStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    struct Case {
        const char *text;
        bool radio;
        int width; // dialog units
    };
    // Controls of the program's templates that lost their last letters.
    const Case cases[] = {
        {"have no primary image", false, 85},
        {"are missing poses", false, 71},
        {"Numbered 1 to ", true, 60},
        {"alphabetic order", true, 66},
    };
    for (const Case &c : cases) {
        QWidget dialog;
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPointSize(8);
        dialog.setFont(font);
        const ui::DialogLayout place(&dialog);
        QAbstractButton *button = c.radio ? static_cast<QAbstractButton *>(new QRadioButton(&dialog))
                                          : static_cast<QAbstractButton *>(new QCheckBox(&dialog));
        button->setText(QString::fromLatin1(c.text));
        place(button, 1, 10, 10, c.width, 10);
        button->setStyle(style.get());
        const int templateWidth = button->width();
        const int ink = RightmostInk(*button);
        EXPECT_GT(ink, templateWidth / 2) << c.text;
        EXPECT_LT(ink, templateWidth) << c.text;
    }
}

TEST(ControlMetrics, OnlyTheIndicatorMetricsChange)
{
    std::unique_ptr<QStyle> base(QStyleFactory::create(QStringLiteral("Fusion")));
    std::unique_ptr<QStyle> style(ui::MakeTemplateControlStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    EXPECT_EQ(style->pixelMetric(QStyle::PM_IndicatorWidth), ui::kTemplateIndicatorSize);
    EXPECT_EQ(style->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight), ui::kTemplateIndicatorSize);
    EXPECT_EQ(style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing), ui::kTemplateIndicatorGap);
    EXPECT_EQ(style->pixelMetric(QStyle::PM_ScrollBarExtent), base->pixelMetric(QStyle::PM_ScrollBarExtent));
    EXPECT_EQ(style->pixelMetric(QStyle::PM_ButtonMargin), base->pixelMetric(QStyle::PM_ButtonMargin));
}
