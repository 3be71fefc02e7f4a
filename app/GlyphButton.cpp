/*
 * Builds a fixed-size, flat tool button that never takes the focus; SetImageIndex rebuilds the
 * icon only when the index changes, and the field starting at -1 makes the constructor draw it.
 */
#include "app/GlyphButton.h"

#include "app/ImageList.h"

TGlyphButton::TGlyphButton(const char* name, int imageIndex, QWidget* parent) : QToolButton(parent) {
  setObjectName(name);
  setIconSize(QSize(kGlyphSize, kGlyphSize));
  setFixedSize(67, 35);
  setAutoRaise(true);
  setFocusPolicy(Qt::NoFocus);
  SetImageIndex(imageIndex);
}

void TGlyphButton::SetImageIndex(int index) {
  if (index == FImageIndex) return;
  FImageIndex = index;
  setIcon(GlyphIcon(index));
}
