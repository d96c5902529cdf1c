// Opening names inside a served folder, and the open handle: the name is
// cleaned as a rooted path before it is joined to the folder, so no name can
// reach outside it; symbolic links are followed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sorvel/fileserver/mod_time.h"

namespace sorvel::fileserver {

enum class Failure { none, missing, forbidden, other };

// An open file or folder; closed when the handle goes.
class File {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  File(File&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  File& operator=(File&& o) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { close(); }

  int fd() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void close();

 private:
  int fd_ = -1;
};

struct Opened {
  File file;
  std::string path;  // the joined, cleaned path that was opened
  Failure failure = Failure::none;
  explicit operator bool() const { return file.valid(); }
};

// What examining an open handle found.
struct FileInfo {
  std::string name;  // base name of the opened path
  int64_t size = 0;
  ModTime mtime;
  bool is_folder = false;
};

// FileInfo, or why the handle could not be examined.
struct Examination {
  FileInfo info;
  Failure failure = Failure::none;
};

// The name made safe for joining: rooted, cleaned, the leading "/" removed
// ("." for the folder itself); empty when it must be refused (invalid UTF-8
// or a NUL byte).
std::string local_name(std::string_view name);

// The joined, cleaned path of name (slash-separated) inside folder; empty
// when the name is refused (see local_name).
std::string path_in_folder(std::string_view folder, std::string_view name);

// Opens name (slash-separated) inside folder, relative to the working
// directory at this moment.
Opened open_in_folder(std::string_view folder, std::string_view name);

// Examines an open handle; path is the one it was opened with.
Examination examine(const Opened& f);

}  // namespace sorvel::fileserver
