#pragma once
// The desktop's list of recently used documents.

// Empties the user's recent-documents list, the freedesktop.org bookmark file
// $XDG_DATA_HOME/recently-used.xbel (~/.local/share/recently-used.xbel when
// XDG_DATA_HOME is unset or not absolute): every program's entries go. The
// file is rewritten atomically as a valid, empty list with its permissions
// kept; a symbolic link is followed and its target rewritten. A missing or unreadable file is left as it is. Never throws: closing
// the program must go on whatever happens here.
void ClearRecentDocuments();
