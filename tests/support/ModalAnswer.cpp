/*
 * Polls every 20 ms for an active modal window and hands the first one found to the callback,
 * once.
 */
#include "support/ModalAnswer.h"

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <gtest/gtest.h>

void AnswerNextModal(std::function<void(QWidget *)> answer) {
  auto *poll = new QTimer;
  poll->setInterval(20);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  QObject::connect(poll, &QTimer::timeout, [poll, answer, deadline] {
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal && std::chrono::steady_clock::now() < deadline)
      return;
    // Stopped before the answer, which may run an event loop that would fire this poll again.
    poll->stop();
    poll->deleteLater();
    if (modal)
      answer(modal);
    else
      ADD_FAILURE() << "no modal window appeared";
  });
  poll->start();
}
