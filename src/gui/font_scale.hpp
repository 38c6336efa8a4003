#pragma once
// Widths laid out for the Windows dialog font (8-point Tahoma, whose average character is
// 5 pixels wide, 13 pixels high), taken as the same number of characters and lines of the
// font a widget has here, so that captions and values still fit with larger fonts.
#include <QFont>
#include <QFontMetrics>
#include <QSize>
#include <QString>
#include <QWidget>

namespace polling::gui {

inline int fontScaled(const QWidget* widget, int tahomaPixels) {
  constexpr double kTahomaAverageCharWidth = 5.0;
  return qRound(tahomaPixels * widget->fontMetrics().averageCharWidth() / kTahomaAverageCharWidth);
}

inline QSize fontScaled(const QWidget* widget, QSize tahomaPixels) {
  constexpr double kTahomaLineHeight = 13.0;
  return {fontScaled(widget, tahomaPixels.width()),
          qRound(tahomaPixels.height() * widget->fontMetrics().height() / kTahomaLineHeight)};
}

// The width a window needs for its title to show whole in a title bar: the title in bold,
// and room for the frame's three buttons and its edges.
inline int titleBarWidth(const QWidget* widget, const QString& title) {
  QFont bold = widget->font();
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  return metrics.horizontalAdvance(title) + 7 * metrics.height();
}

}  // namespace polling::gui
