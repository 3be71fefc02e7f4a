/*
 * Paints each glyph with antialiasing into a transparent square pixmap, scaling the painter so
 * each drawing routine works in 26 units whatever the pixel size. The application icon instead
 * draws in pixels, with every length a fraction of the size. GlyphIcon and MainIcon gather several
 * sizes of these pixmaps into one QIcon, which picks the best fit when shown.
 */
#include "app/ImageList.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

// Every glyph is drawn on a 26-unit square and scaled to the requested size.
constexpr qreal kUnits = 26.0;

const QColor kInk(0x33, 0x3b, 0x48);
const QColor kBlue(0x1e, 0x6f, 0xd9);
const QColor kRed(0xd9, 0x2b, 0x2b);

void DrawPlay(QPainter& p) {
  // The highlight sits up and to the left of the circle's centre (13, 13); radius 14 reaches just
  // past the circle's 11.5 edge.
  QRadialGradient fill(QPointF(10, 9), 14);
  fill.setColorAt(0, kBlue.lighter(140));
  fill.setColorAt(1, kBlue);
  p.setPen(QPen(kBlue.darker(130), 1.0));
  p.setBrush(fill);
  p.drawEllipse(QRectF(1.5, 1.5, 23, 23));
  QPainterPath triangle;
  // The tip (19, 13) lies on the circle's horizontal centre line, halfway between the corners at y
  // 7.5 and 18.5.
  triangle.moveTo(10.5, 7.5);
  triangle.lineTo(19, 13);
  triangle.lineTo(10.5, 18.5);
  triangle.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawPath(triangle);
}

void DrawPause(QPainter& p) {
  p.setPen(Qt::NoPen);
  p.setBrush(kInk);
  // Two bars 4.5 units wide with a 4-unit gap (x 11 to 15), spanning y 4.5 to 21.5.
  p.drawRoundedRect(QRectF(6.5, 4.5, 4.5, 17), 1.2, 1.2);
  p.drawRoundedRect(QRectF(15, 4.5, 4.5, 17), 1.2, 1.2);
}

void DrawStop(QPainter& p) {
  p.setPen(Qt::NoPen);
  p.setBrush(kInk);
  p.drawRoundedRect(QRectF(6, 6, 14, 14), 1.5, 1.5);
}

void DrawSpeaker(QPainter& p) {
  QPainterPath body;
  // The box (x 2.5 to 7) and the cone (out to 12.5) form one closed path, so a single fill paints
  // both.
  body.moveTo(2.5, 9.5);
  body.lineTo(7, 9.5);
  body.lineTo(12.5, 4.5);
  body.lineTo(12.5, 21.5);
  body.lineTo(7, 16.5);
  body.lineTo(2.5, 16.5);
  body.closeSubpath();
  p.setPen(QPen(kInk, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(kInk);
  p.drawPath(body);
}

void DrawSound(QPainter& p) {
  DrawSpeaker(p);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(kInk, 1.8, Qt::SolidLine, Qt::RoundCap));
  // Two arcs centred on the loudspeaker's mouth; Qt counts angles in 1/16 degree.
  p.drawArc(QRectF(9.5, 8, 10, 10), -50 * 16, 100 * 16);
  p.drawArc(QRectF(7, 4.5, 17, 17), -50 * 16, 100 * 16);
}

void DrawMuted(QPainter& p) {
  DrawSpeaker(p);
  p.setPen(QPen(kRed, 2.4, Qt::SolidLine, Qt::RoundCap));
  // The cross spans x 15.5 to 23, clear of the cone, which ends at 12.5.
  p.drawLine(QPointF(15.5, 9), QPointF(23, 17));
  p.drawLine(QPointF(23, 9), QPointF(15.5, 17));
}

// A rounded tile with a broadcast mast: a dot and three pairs of waves.
void DrawBroadcastTile(QPainter& p, int size) {
  // Every length is a fraction of the size: a 16-pixel icon gets a corner radius of 3.2 and a dot
  // radius of 1.44.
  const qreal s = size;
  QLinearGradient fill(0, 0, 0, s);
  fill.setColorAt(0, QColor(0x3a, 0x8d, 0xf0));
  fill.setColorAt(1, QColor(0x14, 0x4f, 0xa8));
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(0, 0, s, s), s * 0.2, s * 0.2);

  // The centre sits at 0.46 of the height, leaving the mast room to reach 0.86.
  const QPointF centre(s / 2, s * 0.46);
  p.setBrush(Qt::white);
  p.drawEllipse(centre, s * 0.09, s * 0.09);
  // The mast below the dot.
  QPainterPath mast;
  mast.moveTo(centre.x() - s * 0.03, centre.y());
  mast.lineTo(centre.x() + s * 0.03, centre.y());
  mast.lineTo(centre.x() + s * 0.12, s * 0.86);
  mast.lineTo(centre.x() - s * 0.12, s * 0.86);
  mast.closeSubpath();
  p.drawPath(mast);

  // Small icons keep only the inner wave, which stays legible at 16 pixels.
  const int waves = size < 24 ? 1 : size < 48 ? 2 : 3;
  p.setBrush(Qt::NoBrush);
  // The pen never goes below 1.2 pixels; at 16 pixels, 0.055 of the size would give only 0.88.
  p.setPen(QPen(Qt::white, qMax(1.2, s * 0.055), Qt::SolidLine, Qt::RoundCap));
  // MainIcon's sizes give one wave at 16, two at 32, and three at 64 and 96.
  for (int i = 0; i < waves; ++i) {
    // The radius grows by 0.12 of the size per wave: at 64 pixels the waves lie at 12.8, 20.48 and
    // 28.16.
    const qreal r = s * (0.2 + 0.12 * i);
    const QRectF box(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
    // Each wave is a right-hand arc from -40 to 40 degrees plus its mirror from 140 to 220, both
    // around the dot.
    p.drawArc(box, -40 * 16, 80 * 16);
    p.drawArc(box, 140 * 16, 80 * 16);
  }
}

}  // namespace

QPixmap DrawGlyph(int index, int size) {
  QPixmap pixmap(size, size);
  // A new QPixmap's contents are undefined, so it is cleared to transparent before painting.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The factor is size/26: at 52 pixels each unit is 2 pixels.
  p.scale(size / kUnits, size / kUnits);
  switch (index) {
    case glPlay: DrawPlay(p); break;
    case glPause: DrawPause(p); break;
    case glSound: DrawSound(p); break;
    case glMuted: DrawMuted(p); break;
    case glStop: DrawStop(p); break;
    default: break;  // an unknown index shows an empty button, as an empty image would
  }
  return pixmap;
}

QIcon GlyphIcon(int index) {
  QIcon icon;
  icon.addPixmap(DrawGlyph(index, kGlyphSize));
  // Both sizes go into one icon; QIcon picks the pixmap that matches the size and pixel density
  // requested.
  icon.addPixmap(DrawGlyph(index, 2 * kGlyphSize));
  return icon;
}

QPixmap DrawMainIcon(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  DrawBroadcastTile(p, size);
  return pixmap;
}

QIcon MainIcon() {
  QIcon icon;
  for (const int size : {16, 32, 64, 96}) icon.addPixmap(DrawMainIcon(size));
  return icon;
}
