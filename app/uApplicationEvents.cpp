/*
 * Turns handled events into idle passes: a filter on the application object arms the next pass,
 * which the idle notifier or the dispatcher's signal then runs through the guarded handler.
 */
#include "app/uApplicationEvents.h"

#include "app/uApplication.h"
#include "platform/uIdleNotifier.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

TApplicationEvents::TApplicationEvents(std::function<void()> onIdle, QObject *owner)
    : QObject(owner), FOnIdle(Guarded(std::move(onIdle))) {
  QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
  if (!dispatcher || dispatcher->inherits("QEventDispatcherGlib")) {
    FIdle = std::make_unique<TIdleNotifier>(FOnIdle);
  } else {
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
      if (!FArmed)
        return;
      // Cleared before the call, so that an event handled during the pass can arm another; cleared
      // afterwards, that arming would be lost.
      FArmed = false;
      FOnIdle();
    });
  }
  QCoreApplication::instance()->installEventFilter(this);
  // The first pass needs no event before it.
  Arm();
}

TApplicationEvents::~TApplicationEvents() {
  if (QCoreApplication::instance())
    QCoreApplication::instance()->removeEventFilter(this);
}

bool TApplicationEvents::eventFilter(QObject *watched, QEvent *event) {
  Arm();
  return QObject::eventFilter(watched, event);
}

void TApplicationEvents::Arm() {
  if (FIdle)
    FIdle->Arm();
  else
    FArmed = true;
}
