/*
 * Collects samples and faults by row key, judges each row against its target and prints the table.
 * Callers fill the rows that Row() hands out; nothing is computed until Print() or AllMet()
 * reduces the samples to one figure a side. The verdict and the printed columns go through the
 * same Summary, Ratio and Difference, so the table shows the figures that were judged, rounded
 * only for display.
 */
#include "bench/Results.h"

#include <cmath>

#include <algorithm>
#include <cstdio>

// Takes a copy, so sorting leaves the caller's samples in the order they were measured. An even
// count gives the mean of the middle two: 1, 2, 3, 10 give 2.5.
double Median(std::vector<double> values) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  const std::size_t half = values.size() / 2;
  return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

namespace {

std::string Format(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

double Summary(const TFigure &row, const std::vector<double> &values) {
  if (row.Summary == TSummary::Largest && !values.empty())
    return *std::max_element(values.begin(), values.end());
  return Median(values);
}

// Empty when either side has no samples or the peer's figure is not above zero, which keeps the
// division defined; Met then counts a ratio row as not met.
std::optional<double> Ratio(const TFigure &row) {
  if (row.Ours.empty() || row.Theirs.empty() || Summary(row, row.Theirs) <= 0)
    return std::nullopt;
  return Summary(row, row.Ours) / Summary(row, row.Theirs);
}

std::optional<double> Difference(const TFigure &row) {
  if (row.Ours.empty() || row.Theirs.empty())
    return std::nullopt;
  return Summary(row, row.Ours) - Summary(row, row.Theirs);
}

bool ShowsDifference(const TFigure &row) {
  return row.Target == TTargetKind::Difference || row.Target == TTargetKind::Margin ||
         row.Target == TTargetKind::Offset;
}

bool Met(const TFigure &row) {
  // Comes before the choice of target, so even a row without one needs samples and no faults to
  // pass.
  if (row.Ours.empty() || !row.Faults.empty())
    return false;
  switch (row.Target) {
  case TTargetKind::Absolute:
    return Summary(row, row.Ours) <= row.Limit;
  case TTargetKind::Difference: {
    const auto difference = Difference(row);
    // With Limit 0.005, ours 0.970 against 0.974 is -0.004 and passes; 0.968 is -0.006 and does
    // not.
    return difference && *difference >= -row.Limit;
  }
  case TTargetKind::Margin: {
    const auto difference = Difference(row);
    return difference && *difference <= row.Limit;
  }
  case TTargetKind::Offset: {
    // With Centre 40, Limit 5 and PeerLimit 10, ours 44 passes here (4 off) and against a peer's
    // 52 below (8 off); a peer's 56 would fail it.
    if (std::fabs(Summary(row, row.Ours) - row.Centre) > row.Limit)
      return false;
    if (row.PeerLimit < 0)
      return true;
    const auto difference = Difference(row);
    return difference && std::fabs(*difference) <= row.PeerLimit;
  }
  case TTargetKind::None:
    return true;
  case TTargetKind::Ratio:
    break;
  }
  const auto ratio = Ratio(row);
  return ratio && *ratio <= row.Limit;
}

// The column beside the figures: ours against the peer's.
std::string Comparison(const TFigure &row) {
  if (ShowsDifference(row)) {
    const auto difference = Difference(row);
    char text[32];
    // The 0 only gives snprintf a number to format; without a difference the text is dropped for
    // "-".
    std::snprintf(text, sizeof text, "%+.*f", row.Decimals, difference.value_or(0));
    return difference ? text : "-";
  }
  const auto ratio = Ratio(row);
  return ratio ? Format(*ratio, 2) + "x" : "-";
}

std::string TargetText(const TFigure &row) {
  switch (row.Target) {
  case TTargetKind::Absolute:
    return "<= " + Format(row.Limit, row.Decimals);
  case TTargetKind::Difference:
    return ">= -" + Format(row.Limit, row.Decimals);
  case TTargetKind::Margin:
    return "<= +" + Format(row.Limit, row.Decimals);
  case TTargetKind::Offset: {
    // "40+-5": within 5 of 40; ", 10" adds: within 10 of the peer's.
    std::string text;
    if (row.Centre != 0)
      text.append(Format(row.Centre, row.Decimals));
    text.append("+-").append(Format(row.Limit, row.Decimals));
    if (row.PeerLimit >= 0)
      text.append(",").append(Format(row.PeerLimit, row.Decimals));
    return text;
  }
  case TTargetKind::None:
    return "-";
  case TTargetKind::Ratio:
    break;
  }
  // One decimal as a rule (0.5x, 1.0x), two where the target has them (0.85x).
  const bool tenths = std::fabs(row.Limit * 10 - std::round(row.Limit * 10)) < 1e-9;
  return "<= " + Format(row.Limit, tenths ? 1 : 2) + "x";
}

const char *MetText(const TFigure &row) {
  if (row.Target == TTargetKind::None && row.Faults.empty())
    return "-";
  return Met(row) ? "yes" : "NO";
}

} // namespace

// The description counts only on the first call for a key; later calls return the row as it
// stands. The reference stays valid while other rows are added, since a std::map does not move its
// elements, and callers hold several at once.
TFigure &TResults::Row(const std::string &key, const TFigureSpec &description) {
  auto found = FRows.find(key);
  if (found == FRows.end()) {
    FOrder.push_back(key);
    found = FRows.emplace(key, TFigure()).first;
    // Assigns only the description part of the row, not its samples, faults or note.
    static_cast<TFigureSpec &>(found->second) = description;
  }
  return found->second;
}

bool TResults::AllMet() const {
  return std::all_of(FOrder.begin(), FOrder.end(), [&](const std::string &key) { return Met(FRows.at(key)); });
}

void TResults::Print() const {
  // The figure column as wide as its longest label.
  int width = 44;
  for (const auto &[key, row] : FRows)
    width = std::max(width, static_cast<int>(row.Label.size()));
  std::printf("\n%-4s %-*s %10s %10s %-7s %7s %11s  %s\n", "", width, "figure", "ours", "peer", "(peer)", "ratio",
              "target", "met");
  // By figure, keeping the order of first use within one.
  std::vector<std::string> order = FOrder;
  // Ids compare as text, so "P1" comes before "P1a" and that before "P2". The sort must be stable
  // to keep rows of one Id in order of first use.
  std::stable_sort(order.begin(), order.end(),
                   [&](const std::string &a, const std::string &b) { return FRows.at(a).Id < FRows.at(b).Id; });
  for (const std::string &key : order) {
    const TFigure &row = FRows.at(key);
    const std::string ours = row.Ours.empty() ? "-" : Format(Summary(row, row.Ours), row.Decimals);
    const std::string theirs = row.Theirs.empty() ? "-" : Format(Summary(row, row.Theirs), row.Decimals);
    std::printf("%-4s %-*s %10s %10s %-7s %7s %11s  %s\n", row.Id.c_str(), width, row.Label.c_str(), ours.c_str(),
                theirs.c_str(), row.Peer.c_str(), Comparison(row).c_str(), TargetText(row).c_str(), MetText(row));
    if (!row.Note.empty())
      std::printf("%-4s   %s\n", "", row.Note.c_str());
    // The same fault in every round is shown once, with its count.
    std::map<std::string, int> seen;
    for (const std::string &fault : row.Faults) {
      // The count is 0 only at a fault's first appearance, so three equal faults print one line
      // ending in " (x3)".
      if (seen[fault]++)
        continue;
      const auto times = std::count(row.Faults.begin(), row.Faults.end(), fault);
      const std::string count = times > 1 ? " (x" + std::to_string(times) + ")" : "";
      std::printf("%-4s   fault: %s%s\n", "", fault.c_str(), count.c_str());
    }
  }
}
