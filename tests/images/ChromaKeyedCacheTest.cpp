#include "engine/components/ChromaKeyEngine.h"
#include "engine/imaging/Bitmap.h"
#include "images/BitmapCache.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstring>

// The bitmap cache keys an image with its stored parameter text through the registered
// keyer: the keyed bitmap shows the backdrop transparent and the subject opaque.
TEST(ChromaKeyedCache, KeyedImageHasATransparentBackdrop)
{
    // Registered for this test only, even when an assertion ends it early.
    struct Registration
    {
        Registration() { components::RegisterChromaKeyComponent(); }
        ~Registration() { components::UnregisterChromaKeyComponent(); }
    } registration;
    QImage picture(40, 40, QImage::Format_RGB888);
    picture.fill(qRgb(0, 200, 0));
    for (int y = 15; y < 25; ++y)
        for (int x = 15; x < 25; ++x)
            picture.setPixel(x, y, qRgb(200, 40, 40));
    auto source = jvqImage::CreateBitmap();
    source->SetImage(picture);

    components::ChromaKeyEngine engine;
    ASSERT_EQ(engine.SelectBackgroundColor(Variant(std::int32_t(jvqImage::RGB(0, 200, 0)))), S_OK);
    CHROMAKEY key;
    key.mode = ChromaKeyParameters;
    key.enabled = 1;
    ASSERT_EQ(engine.GetParameterText(&key.parameters), S_OK);

    CBitmapCache cache(4);
    cache.Add(QStringLiteral("img"), source, COLORCORRECT{}, key, 0);
    const auto keyed = cache.Get(QStringLiteral("img"), false);
    ASSERT_TRUE(keyed);
    const auto mask = keyed->GetMaskBitmap();
    ASSERT_TRUE(mask);
    const QImage alpha = mask->GetImage();
    EXPECT_EQ(qGray(alpha.pixel(2, 2)), 0);
    EXPECT_EQ(qGray(alpha.pixel(20, 20)), 255);
    const auto unkeyed = cache.Get(QStringLiteral("img"), true);
    ASSERT_TRUE(unkeyed);
    EXPECT_FALSE(unkeyed->GetMaskBitmap());
}
