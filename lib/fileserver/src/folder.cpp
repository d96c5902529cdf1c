/*
 * Turns a requested name into a path below the served folder, opens it and reports what was
 * opened. open_in_folder builds its path through path_in_folder, which relies on local_name to
 * clean or refuse the name, and examine then works on the resulting handle. System errors are
 * reduced to a Failure kind, and an empty path string means a refused name throughout. File owns
 * the descriptor and passes it on by move only.
 */
#include "sorvel/fileserver/folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "sorvel/base/path.h"
#include "sorvel/base/utf8.h"

namespace sorvel::fileserver {
namespace {

Failure kind_of(int err) {
  if (err == ENOENT) return Failure::missing;
  if (err == EACCES || err == EPERM) return Failure::forbidden;
  return Failure::other;
}

// The opening failed with kind other: a leading part of the path that is not
// a folder turns it into missing.
Failure walk_leading_parts(const std::string& path, Failure original) {
  // For "pub/a.txt/b" this examines "pub", then "pub/a.txt", which is a plain file, so the answer
  // is missing. A part that cannot be examined keeps the original kind.
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    size_t end = slash == std::string::npos ? path.size() : slash;
    // The leading slash of an absolute path yields an empty part, which is skipped.
    if (end > pos) {
      std::string part = path.substr(0, end);
      struct stat st;
      if (::stat(part.c_str(), &st) != 0) return original;
      if (!S_ISDIR(st.st_mode)) return Failure::missing;
    }
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  return original;
}

std::string base_name(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  size_t slash = path.rfind('/');
  if (slash != std::string_view::npos && path.size() > 1) path.remove_prefix(slash + 1);
  return std::string(path);
}

}  // namespace

File& File::operator=(File&& o) noexcept {
  // Without this check a self-move would close the descriptor and lose it.
  if (this != &o) {
    close();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

void File::close() {
  if (fd_ >= 0) ::close(fd_);
  // The number may be reused by a later open, so it is forgotten at once and a second close does
  // nothing.
  fd_ = -1;
}

std::string local_name(std::string_view name) {
  std::string rooted;
  rooted.reserve(name.size() + 1);
  rooted.push_back('/');
  rooted.append(name);
  // Rooting comes before cleaning so that ".." stops at the root: "../a.css" becomes "/../a.css",
  // then "/a.css", and finally "a.css".
  const std::string cleaned = clean_path(rooted);
  std::string_view local = std::string_view(cleaned).substr(1);
  if (local.empty()) local = ".";
  // A NUL would end the path early when it is handed to open as a C string.
  if (!valid_utf8(local) || local.find('\0') != std::string_view::npos) return {};
  return std::string(local);
}

std::string path_in_folder(std::string_view folder, std::string_view name) {
  std::string local = local_name(name);
  if (local.empty()) return {};
  std::string joined(folder.empty() ? std::string_view(".") : folder);
  joined.push_back('/');
  joined.append(local);
  // Cleaning again folds the "." of the folder itself: "pub/." becomes "pub". serve_file compares
  // this text with the path of a handed-over handle.
  return clean_path(joined);
}

Opened open_in_folder(std::string_view folder, std::string_view name) {
  Opened out;
  out.path = path_in_folder(folder, name);
  if (out.path.empty()) {
    out.failure = Failure::other;
    return out;
  }
  // Non-blocking, so that a FIFO in the folder cannot stall the worker; it
  // changes nothing for files and folders.
  int fd;
  do {
    fd = ::open(out.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // errno is saved at once, before later calls can change it.
    int err = errno;
    out.failure = kind_of(err);
    if (out.failure == Failure::other) out.failure = walk_leading_parts(out.path, out.failure);
    return out;
  }
  out.file = File(fd);
  return out;
}

Examination examine(const Opened& f) {
  Examination out;
  struct stat st;
  // Asks the descriptor, not the path, so the result describes what was opened even if the name
  // has since been replaced.
  if (::fstat(f.file.fd(), &st) != 0) {
    out.failure = kind_of(errno);
    return out;
  }
  out.info.name = base_name(f.path);
  out.info.size = static_cast<int64_t>(st.st_size);
  out.info.mtime = ModTime{static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<int32_t>(st.st_mtim.tv_nsec)};
  out.info.is_folder = S_ISDIR(st.st_mode);
  return out;
}

}  // namespace sorvel::fileserver
