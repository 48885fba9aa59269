#include "platform/uRecentDocuments.h"

#include "platform/uAtomicFile.h"
#include "platform/uFileAccess.h"

#include <cstdlib>
#include <glib.h>
#include <memory>
#include <string>

namespace {

struct TBookmarkFileFree {
  void operator()(GBookmarkFile *bookmarks) const { g_bookmark_file_free(bookmarks); }
};
struct TErrorFree {
  void operator()(GError *error) const { g_error_free(error); }
};
struct TStrvFree {
  void operator()(gchar **strings) const { g_strfreev(strings); }
};
struct TGFree {
  void operator()(gchar *text) const { g_free(text); }
};

// Read from the environment on every call, not through g_get_user_data_dir(),
// which keeps the first answer for the life of the process.
std::string RecentDocumentsPath() {
  const char *dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && dataHome[0] == '/')
    return std::string(dataHome) + "/recently-used.xbel";
  const char *home = std::getenv("HOME");
  return std::string(home && home[0] ? home : g_get_home_dir()) + "/.local/share/recently-used.xbel";
}

void Clear(const std::string &path) {
  std::unique_ptr<GBookmarkFile, TBookmarkFileFree> bookmarks(g_bookmark_file_new());
  GError *rawError = nullptr;
  const bool loaded = g_bookmark_file_load_from_file(bookmarks.get(), path.c_str(), &rawError);
  std::unique_ptr<GError, TErrorFree> error(rawError);
  if (!loaded)
    return;
  std::unique_ptr<gchar *, TStrvFree> uris(g_bookmark_file_get_uris(bookmarks.get(), nullptr));
  for (gchar **uri = uris.get(); uri && *uri; ++uri)
    g_bookmark_file_remove_item(bookmarks.get(), *uri, nullptr);
  gsize length = 0;
  std::unique_ptr<gchar, TGFree> data(g_bookmark_file_to_data(bookmarks.get(), &length, nullptr));
  // Into the file a link leads to: the link stays a link.
  if (data)
    WriteFileAtomically(ResolveSymbolicLinks(path), std::string_view(data.get(), length));
}

} // namespace

void ClearRecentDocuments() {
  try {
    Clear(RecentDocumentsPath());
  } catch (...) {
    // Nothing to report to: the close goes on with the list as it was.
  }
}
