#pragma once
// A path or file name as the user sees it (caption, overlay lines): the
// file-system bytes decoded, and every control character replaced by a
// visible symbol, so that a line feed or an escape in a name can neither
// break a line nor act on what shows it. The bytes themselves stay as given.

#include <QString>
#include <string>

// C0 controls become the matching Control Pictures (U+2400..U+241F, a line
// feed shows as U+240A), DEL becomes U+2421, C1 controls become U+FFFD.
QString DisplayName(const std::string &bytes);
