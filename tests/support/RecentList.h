#pragma once
// A desktop recent-documents list (XBEL) with one entry of another program,
// so that a close has something to empty and writes the list.

inline constexpr const char *RecentListWithAnEntry =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<xbel version=\"1.0\" xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\""
    " xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
    "  <bookmark href=\"file:///tmp/a.txt\" added=\"2026-01-01T00:00:00Z\" modified=\"2026-01-01T00:00:00Z\""
    " visited=\"2026-01-01T00:00:00Z\"><info><metadata owner=\"http://freedesktop.org\">"
    "<mime:mime-type type=\"text/plain\"/><bookmark:applications><bookmark:application name=\"x\""
    " exec=\"x\" modified=\"2026-01-01T00:00:00Z\" count=\"1\"/></bookmark:applications>"
    "</metadata></info></bookmark>\n"
    "</xbel>\n";
