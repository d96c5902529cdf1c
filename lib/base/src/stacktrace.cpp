/*
 * Turns program counters into readable stack traces. For the exception being handled, the counters
 * recorded by the throw hook are looked up with libbacktrace, first in the debug information and
 * then, where that falls short, in the symbol table. The callbacks add to or amend one shared
 * vector, so frames keep the order of the counters. Two formatters print the frames, one with
 * source text read from disk and one with positions only.
 */
#include "sorvel/base/stacktrace.h"

#include <backtrace.h>
#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <sstream>

#include "sorvel/base/text.h"
#include "throw_hook.h"

namespace sorvel {

namespace {

// Lookup errors are dropped on purpose: symbolise notices that no frame was added and puts in one
// without details.
void ignore_error(void*, const char*, int) {}

backtrace_state* state() {
  // Built once, safe for concurrent use; reads the executable's debug information lazily.
  static backtrace_state* s = backtrace_create_state(nullptr, 1, ignore_error, nullptr);
  return s;
}

std::string demangle(const char* name) {
  if (name == nullptr) return {};
  int status = 0;
  // The demangler allocates its result with malloc, hence std::free as the deleter.
  std::unique_ptr<char, decltype(&std::free)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && out ? std::string(out.get()) : std::string(name);
}

// Passed through the callbacks' void pointer. Each counter gets its own instance, while out refers
// to the vector they all share.
struct PcFrames {
  std::vector<StackFrame>* out;
  uintptr_t pc;
  bool any = false;
  bool last_mangled = false;  // the outermost name so far came from a linkage name
};

bool is_mangled(const char* name) { return name != nullptr && std::strncmp(name, "_Z", 2) == 0; }

// libbacktrace calls this once per function at the counter, inlined ones first, so one counter can
// add several frames. Returning 0 asks it to continue.
int on_pcinfo(void* data, uintptr_t, const char* file, int line, const char* function) {
  auto* f = static_cast<PcFrames*>(data);
  if (file == nullptr && function == nullptr) return 0;
  f->any = true;
  f->last_mangled = is_mangled(function);
  f->out->push_back(StackFrame{file ? file : "", line, f->pc, demangle(function)});
  return 0;
}

void on_syminfo(void* data, uintptr_t, const char* symbol, uintptr_t, uintptr_t) {
  auto* f = static_cast<PcFrames*>(data);
  f->out->push_back(StackFrame{"", 0, f->pc, demangle(symbol)});
}

// Debug information names member functions defined out of line by their bare
// name; the symbol table has the qualified one.
void on_qualified_name(void* data, uintptr_t, const char* symbol, uintptr_t, uintptr_t) {
  auto* f = static_cast<PcFrames*>(data);
  // back() is the outermost frame of this counter, the one the symbol describes; frames inlined
  // into it keep their names. The vector cannot be empty, as symbolise gets here only when any is
  // set.
  if (is_mangled(symbol)) f->out->back().function = demangle(symbol);
}

std::string_view trim(std::string_view s) { return sorvel::trim(s, kAsciiSpace); }

// On failure lines is left untouched, so format_stack_lines can go on using the last file it did
// read.
bool read_lines(const std::string& file, std::vector<std::string>& lines) {
  if (file.empty()) return false;
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream data;
  data << in.rdbuf();
  if (in.bad()) return false;
  std::string text = data.str();
  lines.clear();
  size_t pos = 0;
  while (true) {
    size_t nl = text.find('\n', pos);
    lines.push_back(text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return true;
}

// The C++ runtime's own throwing helpers (std::__throw_out_of_range and the
// like) belong to the raising machinery, not to the code that failed.
bool in_cxx_runtime(uintptr_t pc) {
  Dl_info info;
  // A counter that belongs to no known module counts as ordinary code, which ends the skipping in
  // current_exception_frames.
  if (dladdr(reinterpret_cast<void*>(pc), &info) == 0 || info.dli_fname == nullptr) return false;
  return std::strstr(info.dli_fname, "libstdc++") != nullptr;
}

}  // namespace

std::vector<StackFrame> symbolise(const std::vector<uintptr_t>& pcs) {
  std::vector<StackFrame> frames;
  backtrace_state* s = state();
  for (uintptr_t pc : pcs) {
    PcFrames f{&frames, pc};
    if (s != nullptr) backtrace_pcinfo(s, pc, on_pcinfo, ignore_error, &f);
    // any is set only by a lookup that had a state, so s needs no null check here.
    if (f.any && !f.last_mangled) backtrace_syminfo(s, pc, on_qualified_name, ignore_error, &f);
    if (!f.any) {
      // No line information (a system library): the symbol table may still name the function.
      size_t before = frames.size();
      if (s != nullptr) backtrace_syminfo(s, pc, on_syminfo, ignore_error, &f);
      // Every counter yields at least one frame, even if nothing is known but its address.
      if (frames.size() == before) frames.push_back(StackFrame{"", 0, pc, ""});
    }
  }
  return frames;
}

std::vector<StackFrame> current_exception_frames() {
  std::exception_ptr current = std::current_exception();
  if (!current) return {};
  // The runtime's exception handle is a single pointer to the thrown object,
  // the same pointer the throw hook recorded.
  static_assert(sizeof(std::exception_ptr) == sizeof(void*));
  void* object = nullptr;
  std::memcpy(&object, static_cast<void*>(&current), sizeof object);
  std::span<const uintptr_t> pcs = detail::thrown_stack(object);
  // Leading runtime frames are skipped, but the last frame is kept: if three counters all lie in
  // libstdc++, first stops at 2. With nothing recorded it stays 0 and the result is empty.
  size_t first = 0;
  while (first + 1 < pcs.size() && in_cxx_runtime(pcs[first])) ++first;
  return symbolise(std::vector<uintptr_t>(pcs.begin() + static_cast<std::ptrdiff_t>(first), pcs.end()));
}

// Drops everything through the last slash, then through the first dot, and writes the two-byte
// middle dot as a dot: "a/b.c·d" becomes "c.d".
std::string short_function_name(std::string_view name) {
  if (name.empty()) return "???";
  if (size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (size_t dot = name.find('.'); dot != std::string_view::npos) name.remove_prefix(dot + 1);
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    if (name.compare(i, 2, "\xc2\xb7") == 0) {
      out.push_back('.');
      ++i;
    } else {
      out.push_back(name[i]);
    }
  }
  return out;
}

std::string format_stack_lines(const std::vector<StackFrame>& frames) {
  std::string out;
  std::vector<std::string> lines;
  std::string last_file;
  bool have_file = false;
  for (const StackFrame& f : frames) {
    char head[64];
    std::snprintf(head, sizeof head, ":%d (0x%llx)\n", f.line, static_cast<unsigned long long>(f.address));
    out += f.file.empty() ? std::string("???") : f.file;
    out += head;
    // Neighbouring frames of one file share a single read. If the file cannot be read, the frame
    // shows only its position line.
    if (!have_file || f.file != last_file) {
      if (!read_lines(f.file, lines)) continue;  // the next frame of this file tries again
      last_file = f.file;
      have_file = true;
    }
    std::string_view source = "???";
    if (f.line >= 1 && static_cast<size_t>(f.line) <= lines.size())
      source = trim(lines[static_cast<size_t>(f.line) - 1]);
    out += '\t';
    out += short_function_name(f.function);
    out += ": ";
    out += source;
    out += '\n';
  }
  return out;
}

std::string format_frames_plain(const std::vector<StackFrame>& frames, size_t max_bytes) {
  std::string out;
  for (const auto& f : frames) {
    char buf[64];
    std::snprintf(buf, sizeof buf, ":%d (0x%llx)\n", f.line, static_cast<unsigned long long>(f.address));
    out += (f.file.empty() ? std::string("???") : f.file) + buf;
    // The text is cut at exactly max_bytes, even in the middle of a line.
    if (out.size() >= max_bytes) {
      out.resize(max_bytes);
      break;
    }
  }
  return out;
}

}  // namespace sorvel
