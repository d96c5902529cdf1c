/*
 * Maps a request path to an open file or folder and chooses the answer. serve_file first redirects
 * index paths, then opens and examines the target, corrects the final slash by redirect, and tries
 * a folder's index.html before falling back to the listing page. The open handle and its
 * examination are replaced together, so the last step sees a matching pair.
 */
#include "sorvel/fileserver/file_server.h"

#include <string>

#include "sorvel/base/path.h"
#include "sorvel/fileserver/answers.h"
#include "sorvel/fileserver/conditions.h"
#include "sorvel/fileserver/content.h"
#include "sorvel/fileserver/folder.h"

namespace sorvel::fileserver {

std::string_view path_base(std::string_view path) {
  if (path.empty()) return ".";
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  if (path.empty()) return "/";
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

void serve_file(http::Response& w, FileRequest r, std::string_view folder) {
  std::string rooted;
  std::string_view url = r.path;
  if (url.empty() || url[0] != '/') {
    rooted = "/" + std::string(r.path);
    url = rooted;
  }
  const std::string name = clean_path(url);

  // Redirects name the decoded path to go to, below the prefix like r.path.
  constexpr std::string_view kIndex = "/index.html";
  // Cuts "index.html" but keeps the slash: "docs/index.html" leads to "docs/", and "index.html" to
  // "". This happens before anything is opened, so a missing index is redirected as well.
  if (url.ends_with(kIndex)) return local_redirect(w, r, r.path.substr(0, r.path.size() - (kIndex.size() - 1)));

  Opened f;
  if (r.opened && *r.opened && r.opened->path == path_in_folder(folder, name)) {
    // Moving empties the caller's handle, so the descriptor has one owner and is closed once.
    f = std::move(*r.opened);
  } else {
    f = open_in_folder(folder, name);
  }
  if (!f) return error_answer_for(w, f.failure);
  Examination ex = examine(f);
  if (ex.failure != Failure::none) return error_answer_for(w, ex.failure);

  if (ex.info.is_folder) {
    if (url.back() != '/') return local_redirect(w, r, std::string(r.path) + "/");
  } else if (url.back() == '/') {
    std::string_view base = path_base(url);
    // A path of slashes only, or one ending in "/./", leaves no file name to redirect to.
    if (base == "/" || base == ".") return error_answer(w, "http: attempting to traverse a non-directory", 500);
    return local_redirect(w, r, r.path.substr(0, r.path.find_last_not_of('/') + 1));
  }

  if (ex.info.is_folder) {
    std::string index = name;
    // The root "/" becomes "" here, so the index path does not start with two slashes.
    if (!index.empty() && index.back() == '/') index.pop_back();
    index += kIndex;
    Opened ff = open_in_folder(folder, index);
    if (ff) {
      Examination fx = examine(ff);
      if (fx.failure == Failure::none) {
        f = std::move(ff);
        ex = std::move(fx);
      }
    }
  }

  // Asked again because ex may now describe the index file. An index that cannot be opened or
  // examined leaves the folder in place.
  if (ex.info.is_folder) {
    if (check_if_modified_since(*r.header, ex.info.mtime) == Condition::fails) return not_modified(w);
    set_last_modified(w, ex.info.mtime);
    w.header().set("Content-Type", "text/html; charset=utf-8");
    w.write(kListingPage);
    return;
  }
  serve_content(w, r, ex.info.name, ex.info.size, ex.info.mtime, f.file);
}

}  // namespace sorvel::fileserver
