#pragma once
// Answering a modal window of the test's own process from inside its event
// loop, as a user would once it is up.

#include <functional>

class QWidget;

// Runs `answer` on the next modal window, from inside its event loop. Gives
// up (a test failure) when none comes within 20 seconds, so that a window
// that never came is not answered in a later test.
void AnswerNextModal(std::function<void(QWidget *)> answer);
