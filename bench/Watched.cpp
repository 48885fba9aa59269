/*
 * Starts a player, finds its window and first picture, and sorts samples and notes by player. The
 * constructor waits for the window before it takes the video area, which WaitForPicture then
 * searches. MakePaused knows the player's state only from the screen, by comparing two pictures
 * through Resting.
 */
#include "bench/Watched.h"

#include <stdexcept>

namespace {

constexpr int PictureTimeoutMs = 30000;

// Whether two reads a little apart show the same picture.
bool Resting(TBandReader &band) {
  // With no first picture the answer is false, the same as for a moving one.
  const auto first = band.Read();
  SleepMs(150);
  return first && band.Read() == first;
}

} // namespace

TWatchedPlayer::TWatchedPlayer(TBench &bench, TPlayerKind kind, const QStringList &files, bool loopList,
                               const QString &soundServer)
    : Player(kind, bench.Setup, files, loopList, soundServer) {
  if (!Player.WaitForWindow(bench.X))
    throw std::runtime_error(std::string(Player.Name()) + " showed no window");
  Area = Player.VideoArea();
}

bool TWatchedPlayer::WaitForPicture(TBench &bench) {
  // The leading :: reaches the free function, which the member of the same name would otherwise
  // hide.
  First = ::WaitForPicture(bench.X, Player, PictureTimeoutMs, Area);
  return First.has_value();
}

std::string Who(TPlayerKind kind) { return kind == TPlayerKind::Ours ? "ours" : "mpv"; }

std::vector<double> &Samples(TFigure &row, TPlayerKind kind) {
  return kind == TPlayerKind::Ours ? row.Ours : row.Theirs;
}

std::string FrameText(const std::optional<TShownFrame> &shown) {
  return shown ? "frame " + std::to_string(shown->Frame) + " of file " + std::to_string(shown->File) : "no picture";
}

bool MakePaused(TBench &bench, TBandReader &band, bool paused) {
  // Looks before each of up to three taps, so a player already in the wanted state gets none.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (Resting(band) == paused)
      return true;
    bench.X.Tap(XK_s);
    SleepMs(300);
  }
  return Resting(band) == paused;
}

void NoteOnce(TFigure &row, const std::string &text) {
  if (row.Note.find(text) == std::string::npos)
    row.Note += text;
}
