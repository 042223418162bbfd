/*
 * Reports keyboard, mouse button, mouse move and wheel events passing the filter to the idle
 * detector, and always returns the base filter's answer, so no event is consumed.
 */
#include "proj/ui/tray/AppInputFilter.h"

#include <QEvent>

#include "proj/ui/widgets/AppWideFilter.h"

namespace brivak::ui {

BRIVAK_APP_WIDE_FILTER bool AppInputFilter::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel:
      detector_.AppInput();
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace brivak::ui
