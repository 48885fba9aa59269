#pragma once
// The figures of one run: the samples of ours and of the peer for each row,
// the faults seen on the way, and the table they make.

#include <map>
#include <optional>
#include <string>
#include <vector>

// How a row is judged: ours against the peer (ratio at most Limit), ours
// alone against an absolute bound (value at most Limit), ours against the
// peer for a figure where more is better (ours at least the peer's minus
// Limit; the table shows the difference), ours against the peer for a
// figure where less is better, by a margin (ours at most the peer's plus
// Limit; the table shows the difference), a signed offset (ours within
// Limit of Centre and, when PeerLimit is set, within PeerLimit of the
// peer's; the table shows the difference), or not at all (shown for reading).
enum class TTargetKind { Ratio, Absolute, Difference, Margin, Offset, None };

// What a row shows of its samples: their median (over rounds), or the
// largest (a worst case that must hold in every round).
enum class TSummary { Median, Largest };

struct TFigureSpec {
  std::string Id;     // "P2", shown in the first column
  std::string Label;  // what is measured, with its unit
  std::string Peer;   // "mpv" or "C loop"
  TTargetKind Target = TTargetKind::Ratio;
  double Limit = 1.0;
  int Decimals = 1;
  TSummary Summary = TSummary::Median;
  double Centre = 0;     // TTargetKind::Offset
  double PeerLimit = -1; // TTargetKind::Offset; below zero: no bound to the peer
};

struct TFigure : TFigureSpec {
  std::vector<double> Ours, Theirs;
  std::vector<std::string> Faults; // misses, time-outs: a row with any is not met
  std::string Note;                // extra figures shown under the row
};

class TResults {
public:
  // The row with this key, created with the given description on first use;
  // rows print in the order they were first asked for.
  TFigure &Row(const std::string &key, const TFigureSpec &description);
  void Print() const;
  // True when every row has samples, no faults and meets its target.
  bool AllMet() const;

private:
  std::vector<std::string> FOrder;
  std::map<std::string, TFigure> FRows;
};

double Median(std::vector<double> values);
