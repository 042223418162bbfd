/*
 * Draws a twelve-hour dial that fits the widget's shorter side. The setters store a colour, the
 * seconds flag or the time and schedule a repaint, and paintEvent redraws everything from those
 * fields. Sixty dots sit inside the rim, larger at every fifth, and each hand is a line from the
 * centre placed by OnDial from a fraction of a full turn. All sizes scale with the radius, with
 * minimums for small widgets.
 */
#include "proj/ui/lockscreen/AnalogClock.h"

#include <QPainter>
#include <QPointF>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace brivak::ui {

AnalogClock::AnalogClock(QWidget* parent) : QWidget(parent) {}

void AnalogClock::SetFaceColor(const QColor& color) {
  face_ = color;
  update();
}

void AnalogClock::SetDotsColor(const QColor& color) {
  dots_ = color;
  update();
}

void AnalogClock::SetHandColor(const QColor& color) {
  hands_ = color;
  update();
}

void AnalogClock::SetShowSeconds(bool show) {
  showSeconds_ = show;
  update();
}

void AnalogClock::SetTime(int hour, int minute, int second) {
  // An unchanged time skips update(), so a tick that repeats the shown second causes no repaint.
  if (hour == hour_ && minute == minute_ && second == second_) return;
  hour_ = hour;
  minute_ = minute;
  second_ = second;
  update();
}

namespace {

// The point at `fraction` of a full turn (0 = twelve o'clock) and `length` from the centre.
QPointF OnDial(QPointF centre, double fraction, double length) {
  const double angle = fraction * 2.0 * std::numbers::pi;
  // Screen y grows downward, so y subtracts the cosine: fraction 0.25 gives angle π/2 and the
  // point (centre.x + length, centre.y), which is three o'clock.
  return {centre.x() + length * std::sin(angle), centre.y() - length * std::cos(angle)};
}

}  // namespace

void AnalogClock::paintEvent(QPaintEvent* /*event*/) {
  QPainter p(this);
  p.fillRect(rect(), face_);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF centre(width() / 2.0, height() / 2.0);
  // Half the shorter side less a 2-pixel margin, never below 1; a 200×150 widget gives 73, so the
  // big dots are 73/18 ≈ 4.1 and the small ones ≈ 1.8.
  const double radius = std::max(1.0, std::min(width(), height()) / 2.0 - 2.0);

  p.setPen(Qt::NoPen);
  p.setBrush(dots_);
  for (int i = 0; i < 60; ++i) {
    const double dot = (i % 5 == 0) ? std::max(1.5, radius / 18.0) : std::max(0.75, radius / 40.0);
    p.drawEllipse(OnDial(centre, i / 60.0, radius - dot), dot, dot);
  }

  const double minutes = minute_ + second_ / 60.0;
  // The hour hand creeps with the minutes and seconds: 15:30:00 gives minutes 30, hours 3.5 and a
  // fraction of 3.5/12 ≈ 0.29.
  const double hours = (hour_ % 12) + minutes / 60.0;
  p.setPen(QPen(hands_, std::max(2.0, radius / 12.0), Qt::SolidLine, Qt::RoundCap));
  p.drawLine(centre, OnDial(centre, hours / 12.0, radius * 0.5));
  p.setPen(QPen(hands_, std::max(1.5, radius / 20.0), Qt::SolidLine, Qt::RoundCap));
  p.drawLine(centre, OnDial(centre, minutes / 60.0, radius * 0.8));
  if (showSeconds_) {
    p.setPen(QPen(dots_, 1.0));
    p.drawLine(centre, OnDial(centre, second_ / 60.0, radius * 0.9));
  }
}

}  // namespace brivak::ui
