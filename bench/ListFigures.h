#pragma once
// Folder scans and play-list filtering of 100 000 entries, timed in this
// process: ours (the queue's folder scan, the play list's filter) against
// a plain C loop doing the same work.

#include "bench/Results.h"

#include <string>

struct TListFixture {
  std::string Folder;   // 100 000 entries, some of them media by extension
  std::string ListText; // 100 000 lines, half of them naming missing files
  int Entries = 0;
};

// Makes the folder and the play list text under `parent` (a temporary folder).
TListFixture MakeListFixture(const std::string &parent, int entries);
// One timed pass of each side, alternating; appends to the two P6 rows.
void MeasureListFigures(const TListFixture &fixture, int passes, TResults &results);
