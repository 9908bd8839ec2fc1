#pragma once
// A small real job for the export wizard's writers: subjects with last and first names, an
// id, a password and a "Student Number", folders, orders, the "Export" settings pointed at a
// temporary folder, message boxes answered by a hook, and helpers that read the files back.

#include "ImageExportTestJob.h"
#include "document/JobServices.h"
#include "export/wizard/ExportSettings.h"
#include "export/wizard/ExportTypes.h"

#include <QFile>
#include <QProcess>

#include <map>

namespace exportwriters {

struct FakeOrders : IJobOrders
{
    std::map<QString, QString> texts;
    bool HasOrder(const QString &item) override { return texts.count(item) != 0; }
    QString FormatOrder(const QString &item) override { return GetOrderText(item); }
    QString GetOrderText(const QString &item) override
    {
        const auto it = texts.find(item);
        return it == texts.end() ? QString() : it->second;
    }
    QString DescribeOrder(const QString &) override { return QString(); }
    COleCurrency GetOrderTotal(const QString &) override { return COleCurrency(); }
    bool IsPaid(const QString &) override { return false; }
    QString GetPaymentComment(const QString &) override { return QString(); }
    std::vector<std::pair<QString, std::int32_t>> GetCopiesByCode(const QString &, std::int32_t) override { return {}; }
    std::int32_t CountCopies(const QString &, std::int32_t) override { return 0; }
};

struct WriterJob : imageexport::ExportJob
{
    std::shared_ptr<FakeOrders> orders = std::make_shared<FakeOrders>();
    CExport run{*doc};

    WriterJob()
    {
        CExport::Settings() = EXPORT_SETTINGS();
        CExport::Settings().Path = out.path();
        doc->ItemFields().Add(imageexport::Field("I", "Id"));
        doc->ItemFields().Add(imageexport::Field("P", "Password"));
        doc->ItemFields().Add(imageexport::Field("S", "Student Number"));
        doc->ItemFields().Add(imageexport::Field("R", "Room"));
        doc->SetOrdersService(orders);
        run.SetNameFields(QStringLiteral("L"), QStringLiteral("F"));
        run.SetIdField(QStringLiteral("I"));
    }
    ~WriterJob() { CExport::Settings() = EXPORT_SETTINGS(); }

    /// The lab's details a PSPA CD's README.TXT names: the lab and the contact's address as
    /// given, in "Town", contact "Kim" on "555", comment "Rush".
    static void SetLabDetails(const QString &lab, const QString &email)
    {
        EXPORT_SETTINGS &s = CExport::Settings();
        s.LabName = lab;
        s.LabLocation = QStringLiteral("Town");
        s.LabContactName = QStringLiteral("Kim");
        s.LabContactEmail = email;
        s.LabContactPhone = QStringLiteral("555");
        s.LabComment = QStringLiteral("Rush");
    }

    /// A subject with an id (and, when given, more values by field id).
    QString Pupil(const QString &last, const QString &first, const QString &id, const QString &home = QString(),
                  std::map<QString, QString> more = {})
    {
        const QString item = Subject(last, first, home);
        if (!id.isEmpty())
            more[QStringLiteral("I")] = id;
        for (const auto &[field, value] : more)
            doc->SetItemValue(item, field, Variant(value));
        return item;
    }

    QByteArray Bytes(const QString &relative) const
    {
        QFile file(out.filePath(relative));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relative.toStdString();
        return file.readAll();
    }
};

/// A picture of one colour.
inline std::shared_ptr<jvqImage::IBitmap> Plain(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(colour);
    auto bitmap = jvqImage::CreateBitmap();
    bitmap->SetImage(image);
    return bitmap;
}

/// What netpbm reads from an image file: "P5"/"P6", width, height (empty when it cannot).
struct NetpbmImage
{
    QByteArray magic;
    int width = 0;
    int height = 0;
    QByteArray pixels;
};

inline NetpbmImage ReadWithNetpbm(const QString &converter, const QString &path)
{
    QProcess process;
    process.start(converter, {path});
    EXPECT_TRUE(process.waitForFinished(30000)) << converter.toStdString();
    const QByteArray bytes = process.readAllStandardOutput();
    NetpbmImage image;
    qsizetype at = 0;
    auto token = [&]() {
        while (at < bytes.size() && QChar(bytes[at]).isSpace())
            ++at;
        const qsizetype start = at;
        while (at < bytes.size() && !QChar(bytes[at]).isSpace())
            ++at;
        return bytes.mid(start, at - start);
    };
    image.magic = token();
    image.width = token().toInt();
    image.height = token().toInt();
    token(); // maxval
    image.pixels = bytes.mid(at + 1);
    return image;
}

} // namespace exportwriters
