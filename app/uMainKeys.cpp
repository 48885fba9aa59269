// The keyboard commands: the three command tables, the dispatcher that picks
// one by the modifiers held, and the volume command.
#include "app/uMain.h"

#include "app/uApplication.h"
#include "media/uFilterGraph.h"
#include "platform/uFileSystem.h"
#include "playback/uMpegControl.h"
#include "settings/IniSetting.h"
#include "settings/uKeyAssigns.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QThread>
#include <QWindow>
#include <span>

namespace {

struct TKeyCommand {
  uint8_t Letter; // the command letter, after the key assignments
  void (*Run)(TfmMain &form);
};

// Exactly Ctrl held.
constexpr TKeyCommand CtrlCommands[] = {
    {'O', [](TfmMain &f) { f.OpenFolder(); }},
};

// Exactly Shift held: the long seeks.
constexpr TKeyCommand ShiftCommands[] = {
    {'C', [](TfmMain &f) { f.FMpCon->SeekBy('F', 60); }},
    {'V', [](TfmMain &f) { f.FMpCon->SeekBy('F', 300); }},
    {'X', [](TfmMain &f) { f.FMpCon->SeekBy('B', 120); }},
    {'Z', [](TfmMain &f) { f.FMpCon->SeekBy('B', 600); }},
};

// Any other state: no modifier, Alt alone, or two or three of them. The ten
// movable commands (A C D E F R S V X Z) can be put on other keys in the key
// assignment dialog; 112, 113 and 114 are the codes of F1, F2 and F3.
constexpr TKeyCommand PlainCommands[] = {
    {'A', [](TfmMain &f) { f.PlayPreviousFile(); }},
    {'C', [](TfmMain &f) { f.FMpCon->SeekBy('F', 1); }},
    {'D', [](TfmMain &f) { f.PlayFromStart(); }},
    {'E', [](TfmMain &f) { f.ChangeVolume(50, 'D'); }},
    {'F', [](TfmMain &f) { f.PlayNextFile(); }},
    {'L', [](TfmMain &f) { f.OpenPlayList(); }},
    {'O', [](TfmMain &f) { f.ShowOpenFileDialog(); }},
    {'Q', [](TfmMain &f) { f.CycleDisplayMode(); }},
    {'R', [](TfmMain &f) { f.ChangeVolume(50, 'U'); }},
    {'S', [](TfmMain &f) { f.FMpCon->PauseMovie(*f.FilterGraphMain); }},
    {'V', [](TfmMain &f) { f.FMpCon->SeekBy('F', 10); }},
    {'W', [](TfmMain &f) { f.CycleDisplayMode(); }},
    {'X', [](TfmMain &f) { f.FMpCon->SeekBy('B', 5); }},
    {'Z', [](TfmMain &f) { f.FMpCon->SeekBy('B', 20); }},
    {112, [](TfmMain &f) { f.ShowAboutBox(); }},
    {113, [](TfmMain &f) { f.OpenFolder(); }},
    {114, [](TfmMain &f) { f.ChangeVolume(2000, 'D'); }},
};

std::span<const TKeyCommand> CommandTable(TShiftState shift) {
  if (shift.OnlyCtrl())
    return CtrlCommands;
  if (shift.OnlyShift())
    return ShiftCommands;
  return PlainCommands;
}

const TKeyCommand *FindCommand(std::span<const TKeyCommand> table, uint8_t letter) {
  for (const TKeyCommand &command : table)
    if (command.Letter == letter)
      return &command;
  return nullptr;
}

constexpr unsigned long DispatchPauseMs = 50;

} // namespace

bool TfmMain::eventFilter(QObject *watched, QEvent *event) {
  // A press reaches the main window's native window first and only then the
  // focused control. It gets here only while the window has the keyboard
  // focus and no modal window blocks it: modal dialogs take keys themselves.
  if (event->type() == QEvent::KeyPress && watched == windowHandle() && watched) {
    const auto *press = static_cast<QKeyEvent *>(event);
    const uint8_t key = VirtualKeyOfPress(press->key(), press->modifiers(), press->nativeScanCode());
    Guarded([&] { FormKeyDown(key, TShiftState::FromQt(press->modifiers()), press->isAutoRepeat()); })();
  }
  return QMainWindow::eventFilter(watched, event);
}

void TfmMain::FormKeyDown(uint8_t key, TShiftState shift, bool autoRepeat) {
  // Once the window has closed, presses still queued for it are dropped.
  if (!FCreationFinished || FClosed)
    return;
  // A press that arrives while dispatches are nested MaxKeyDispatchDepth
  // deep waits here, in order, and runs once the innermost one returns:
  // otherwise a held key (auto-repeat outpaces the 50 ms pause) nests one
  // dispatch inside the other until the stack runs out. Repeats of a held
  // key that pile up behind one another count once, as a key-down with a
  // repeat count does on the system this player comes from: the command
  // stops soon after the key is let go instead of running on for seconds.
  const bool foldedRepeat = autoRepeat && !FPendingKeys.empty() && FPendingKeys.back().AutoRepeat &&
                            FPendingKeys.back().Key == key && FPendingKeys.back().Shift == shift;
  if (!foldedRepeat)
    FPendingKeys.push_back({key, shift, autoRepeat});
  if (FKeyDispatchDepth >= MaxKeyDispatchDepth)
    return;
  while (!FPendingKeys.empty() && !FClosed) { // a dispatch can let the close run
    const TPendingKey next = FPendingKeys.front();
    FPendingKeys.pop_front();
    Guarded([&] { DispatchKey(next.Key, next.Shift); })();
  }
}

void TfmMain::DispatchKey(uint8_t key, TShiftState shift) {
  struct TDepth {
    int &Depth;
    explicit TDepth(int &depth, int &peak) : Depth(depth) { peak = std::max(peak, ++Depth); }
    ~TDepth() { --Depth; }
  } depth(FKeyDispatchDepth, FKeyDispatchDepthPeak);
  ++FKeyDispatchCount;

  // One translation per press, before the modifiers are looked at: a moved
  // command keeps its modified forms on its new key.
  FKeyAssigns->SetKey(key);
  const uint8_t letter = FKeyAssigns->Key();
  if (const TKeyCommand *command = FindCommand(CommandTable(shift), letter))
    command->Run(*this); // an error leaves here, skipping the pause below
  // Presses that came meanwhile (auto-repeat of a held key) run here, nested.
  QCoreApplication::processEvents();
  QThread::msleep(DispatchPauseMs);
}

void TfmMain::ChangeVolume(int32_t step, char direction) {
  TFilterGraph &graph = *FilterGraphMain;
  // Before any file has played there is no level to change; storing the 0
  // the graph reads then would silence every later start.
  if (!graph.Active())
    return;
  const int64_t wanted = int64_t{graph.Volume()} + (direction == 'U' ? step : -int64_t{step});
  // A level outside 0..10000 is not applied by the graph: nothing changes.
  if (wanted >= 0 && wanted <= 10000)
    graph.SetVolume(static_cast<int>(wanted));
  StatusPanel2->setText(QStringLiteral("Volume:%1").arg(graph.Volume()));
  FIniSet->SetSound(graph.Volume());
}

void TfmMain::ShowAboutBox() {
  FMpCon->ShowAbout(QString::fromUtf8(ApplicationTitle), ExecutablePath(), windowIcon(), this);
}
