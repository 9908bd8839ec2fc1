#include "platform/ui/ControlMetrics.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleFactory>

namespace ui {

namespace {

class TemplateControlStyle : public QProxyStyle
{
public:
    explicit TemplateControlStyle(QStyle *base) : QProxyStyle(base) {}

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        switch (metric) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
            return kTemplateIndicatorSize;
        case PM_CheckBoxLabelSpacing:
        case PM_RadioButtonLabelSpacing:
            return kTemplateIndicatorGap;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }
};

} // namespace

QStyle *MakeTemplateControlStyle(QStyle *base)
{
    return new TemplateControlStyle(base);
}

void InstallTemplateControlMetrics()
{
    // A proxy style needs a base of its own: the application's current style is owned by
    // the application, so the base is a fresh copy of it.
    QStyle *base = QStyleFactory::create(QApplication::style()->name());
    QApplication::setStyle(MakeTemplateControlStyle(base));
}

} // namespace ui
