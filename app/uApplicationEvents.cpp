#include "app/uApplicationEvents.h"

#include "app/uApplication.h"
#include "platform/uIdleNotifier.h"

#include <QCoreApplication>

TApplicationEvents::TApplicationEvents(std::function<void()> onIdle, QObject *owner)
    : QObject(owner),
      FIdle(std::make_unique<TIdleNotifier>([onIdle = std::move(onIdle)] { Guarded(onIdle)(); })) {
  QCoreApplication::instance()->installEventFilter(this);
  FIdle->Arm();
}

TApplicationEvents::~TApplicationEvents() {
  if (QCoreApplication::instance())
    QCoreApplication::instance()->removeEventFilter(this);
}

bool TApplicationEvents::eventFilter(QObject *watched, QEvent *event) {
  FIdle->Arm();
  return QObject::eventFilter(watched, event);
}
