#pragma once
// A job with every part the shell registers in use: detail fields of several types, folders
// and subjects with values, an order and a price list, notes, stored images (one kept only as a
// preview, with its import correction and LUT) with crops, colour corrections, a chroma key,
// links to a subject and a folder, and an embedded colour profile. The whole-job fuzz seeds and
// the damaged-job tests save it.
#include "color/BuiltinColorSpaces.h"
#include "color/JobColour.h"
#include "document/Document.h"
#include "document/MatchTable.h"
#include "engine/imaging/Bitmap.h"
#include "images/ImagesList.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImageLinks.h"
#include "images/JobImageOperations.h"
#include "images/JobStoredBitmaps.h"
#include "orders/JobOrders.h"
#include "orders/Packages.h"
#include "support/ImagingFixtures.h"

#include <gtest/gtest.h>

namespace wholejob {

struct Ids {
    QString grade5;
    QString ann;
    QString dora;
};

/// Fills a new job (the shell's parts and the orders' registered, ORDER's rules reset).
inline void Fill(CTheDocument &doc, Ids &ids)
{
    DETAILSDEF def = doc.GetDetailsDef();
    def.itemFields.RemoveAll();
    def.itemFields.Add({QStringLiteral("F-LAST"), QStringLiteral("Last"), DetailFieldText, {}, {}, DetailRoleLastName});
    def.itemFields.Add(
        {QStringLiteral("F-FIRST"), QStringLiteral("First"), DetailFieldText, {}, {}, DetailRoleFirstName});
    def.itemFields.Add({QStringLiteral("F-ID"), QStringLiteral("ID"), DetailFieldText, {}, {}, DetailRoleUniqueId});
    def.itemFields.Add(
        {QStringLiteral("F-BORN"), QStringLiteral("Born"), DetailFieldDate, {}, {}, DetailRoleBirthDate});
    def.itemFields.Add({QStringLiteral("F-PAID"), QStringLiteral("Paid"), DetailFieldCurrency, {}, {}, DetailRoleNone});
    doc.SetDetailsDef(def);
    CDetailsValues room;
    const QString grade5 = ids.grade5 = doc.AddFolder(QString(), QStringLiteral("Grade 5"), room);
    CDetailsValues abel;
    abel.SetValue(QStringLiteral("F-LAST"), Variant(QStringLiteral("Abel")));
    abel.SetValue(QStringLiteral("F-FIRST"), Variant(QStringLiteral("Ann")));
    abel.SetValue(QStringLiteral("F-ID"), Variant(QStringLiteral("7")));
    abel.SetValue(QStringLiteral("F-BORN"), Variant(COleDateTime(2015, 3, 9, 0, 0, 0)));
    abel.SetValue(QStringLiteral("F-PAID"), Variant(COleCurrency(24, 5000)));
    const QString ann = ids.ann = doc.AddItem(grade5, QStringLiteral("front row"), abel);
    CDetailsValues dunn;
    dunn.SetValue(QStringLiteral("F-LAST"), Variant(QStringLiteral("D\u00fcnn")));
    dunn.SetValue(QStringLiteral("F-ID"), Variant(QStringLiteral("11")));
    const QString dora = ids.dora = doc.AddItem(QString(), QString(), dunn);
    ASSERT_TRUE(JobOrders::Of(doc).SetOrderText(ann, QStringLiteral("Gold Pack/P12%X.2/C/G.3")));
    ASSERT_TRUE(JobOrders::Of(doc).SetOrderText(dora, QStringLiteral("B")));
    JobOrders::Of(doc).GetPackages().AddPackage(QStringLiteral("Gold Pack"), QStringLiteral("Gold"),
                                                COleCurrency(24, 5000));
    JobOrders::Of(doc).GetPackages().AddPortraitPack(QStringLiteral("12"), COleCurrency(5, 0));
    doc.SetNotes(QStringLiteral("Retakes on Friday"));

    const auto picture = [](int w, int h) {
        auto bitmap = jvqImage::CreateBitmap();
        bitmap->SetImage(imaging_fixtures::Gradient(w, h));
        return bitmap;
    };
    // Each image as an import stores it: its bitmaps, its record and its match row.
    const auto addImage = [&](const QString &fileName, bool previewOnly, const IMPORT_ADJUST &adjust) {
        const QString id = JobStoredBitmaps::Of(doc).CreateImageBitmaps(picture(16, 20), previewOnly, adjust).id;
        JobImageOperations::Of(doc).InsertImage(-1, id, fileName, previewOnly, adjust);
        return id;
    };
    const QString first = addImage(QStringLiteral("IMG_0001.JPG"), false, IMPORT_ADJUST());
    IMPORT_ADJUST adjust;
    adjust.quarterTurns = 1;
    adjust.lut.SetChannelColour();
    components::LutTable red = components::LutObject::Identity();
    red[10] = 40;
    ASSERT_EQ(adjust.lut.GetObject()->SetChannelTable(1, red), S_OK);
    adjust.sharpen.on = 1;
    const QString second = addImage(QStringLiteral("/cards/CARD1/IMG_0002.JPG"), true, adjust);
    JobImageAdjustments::Of(doc).SetImageCropScale(first, {0.125, -0.25, 1.5});
    JobImageAdjustments::Of(doc).SetImageColorCorrect(first, {40, -40, 10, -5, 20, -20});
    CHROMAKEY key;
    key.enabled = 1;
    key.baseColor = 1;
    JobImageAdjustments::Of(doc).SetImageChromaKey(second, key);
    CMatchTable &matches = doc.GetMatchTable();
    doc.MatchWithSubject(matches.GetAt(matches.FindImage(JobImageAdjustments::Of(doc).GetImageNumber(first))).id, ann);
    JobImageLinks::Of(doc).SetImageFolder(second, grade5);
    ProfileBytesIn profile(BuiltinSpaceProfileBytes(5));
    ASSERT_TRUE(JobColour::Of(doc).SetEmbeddedProfile(profile, true, 0));

}

} // namespace wholejob
