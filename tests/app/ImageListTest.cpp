// Our own glyphs and application icon: drawn, distinct, at the sizes the window asks for.
#include <QImage>
#include <QSet>

#include "WindowTestSupport.h"
#include "app/ImageList.h"

namespace {

// How many pixels of the image are close to the colour.
int CountNear(const QImage& image, QColor colour) {
  // A pixel counts when it is nearly opaque (alpha above 200) and each of its channels is within
  // 60 of the colour. For example, (0x20, 0x70, 0xe0) counts as near (0x1e, 0x6f, 0xd9).
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (pixel.alpha() > 200 && qAbs(pixel.red() - colour.red()) < 60 &&
          qAbs(pixel.green() - colour.green()) < 60 && qAbs(pixel.blue() - colour.blue()) < 60)
        ++count;
    }
  return count;
}

}  // namespace

TEST(ImageList, GlyphsAreDrawnDistinctAndCarryTheirColours) {
  TestApp();
  QSet<QByteArray> pictures;
  for (int index = 0; index < kGlyphCount; ++index) {
    const QImage image = DrawGlyph(index).toImage();
    // Every glyph is drawn at 26 by 26 pixels.
    ASSERT_EQ(image.size(), QSize(26, 26));
    // The raw pixel bytes go into a set, so two identical pictures collapse into one entry and the
    // size check below fails.
    QByteArray bytes(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    pictures.insert(bytes);
    EXPECT_GT(image.width() * image.height() - CountNear(image, Qt::transparent), 0);
  }
  EXPECT_EQ(pictures.size(), kGlyphCount) << "every glyph has a picture of its own";

  // These colour counts tell the glyphs apart by their coloured parts: the play glyph's blue and
  // the muted glyph's red, which the sound glyph lacks.
  EXPECT_GT(CountNear(DrawGlyph(glPlay).toImage(), QColor(0x1e, 0x6f, 0xd9)), 100) << "blue circle";
  EXPECT_GT(CountNear(DrawGlyph(glMuted).toImage(), QColor(0xd9, 0x2b, 0x2b)), 10) << "red cross";
  EXPECT_EQ(CountNear(DrawGlyph(glSound).toImage(), QColor(0xd9, 0x2b, 0x2b)), 0);
}

TEST(ImageList, MainIconComesInFourSizes) {
  TestApp();
  const QIcon icon = MainIcon();
  QList<QSize> sizes = icon.availableSizes();
  // The sizes are compared in this order, smallest first.
  EXPECT_EQ(sizes, (QList<QSize>{{16, 16}, {32, 32}, {64, 64}, {96, 96}}));
  for (const QSize& size : sizes) {
    const QImage image = icon.pixmap(size).toImage();
    // Every size must contain some white pixels.
    EXPECT_GT(CountNear(image, Qt::white), 0) << size.width();
  }
}
