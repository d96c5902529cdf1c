// Stacks captured at the throw, and the failure report's stack lines.
#include "sorvel/base/stacktrace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace sorvel {
namespace {

// Set by raise_here just before it throws, so the test can compare the reported line without a
// hard-coded number.
int g_throw_line = 0;
// Storing to a volatile gives the result of read_past_end a visible use, so the call is not
// dropped as dead code.
volatile int g_sink = 0;

// Without noinline the function could merge into its caller and have no frame of its own to find.
__attribute__((noinline)) void raise_here() {
  // The throw must stay on the very next line, or the recorded number no longer matches the frame.
  g_throw_line = __LINE__ + 1;
  throw std::runtime_error("boom");
}

__attribute__((noinline)) void call_raise() {
  raise_here();
  asm volatile("");  // keeps the call from becoming a tail call
}

TEST(Stacktrace, FramesStartAtTheThrow) {
  std::vector<StackFrame> frames;
  try {
    call_raise();
  } catch (const std::exception&) {
    frames = current_exception_frames();
  }
  // The three frames are at least raise_here, call_raise and the test body. The assertion is fatal
  // because the indexing below relies on it.
  ASSERT_GE(frames.size(), 3u);
  EXPECT_NE(frames[0].function.find("raise_here"), std::string::npos) << frames[0].function;
  EXPECT_EQ(frames[0].line, g_throw_line);
  EXPECT_NE(frames[0].file.find("stacktrace_test.cpp"), std::string::npos) << frames[0].file;
  EXPECT_NE(frames[0].address, 0u);
  EXPECT_NE(frames[1].function.find("call_raise"), std::string::npos) << frames[1].function;
  // The catching test body is further out, not first.
  bool saw_test = false;
  for (const StackFrame& f : frames) saw_test |= f.function.find("FramesStartAtTheThrow") != std::string::npos;
  EXPECT_TRUE(saw_test) << format_stack_lines(frames);
}

// A bare throw passes on the same exception object, so the outer handler must still see raise_here
// first and not the line of the rethrow.
TEST(Stacktrace, RethrowKeepsTheOriginalStack) {
  std::vector<StackFrame> frames;
  try {
    try {
      call_raise();
    } catch (...) {
      throw;
    }
  } catch (...) {
    frames = current_exception_frames();
  }
  ASSERT_FALSE(frames.empty());
  EXPECT_NE(frames[0].function.find("raise_here"), std::string::npos);
}

// The index equals the size, one past the last element, so at() throws from inside the standard
// library.
__attribute__((noinline)) int read_past_end(const std::vector<int>& v) { return v.at(v.size()); }

TEST(Stacktrace, RuntimeHelpersAreLeftOut) {
  std::vector<StackFrame> frames;
  std::vector<int> v(2);
  try {
    // The call throws before the assignment happens, so g_sink keeps its value.
    g_sink = read_past_end(v);
  } catch (const std::out_of_range&) {
    frames = current_exception_frames();
  }
  ASSERT_FALSE(frames.empty());
  // The first frame is inside the failing program (here the library code inlined into it).
  EXPECT_FALSE(frames[0].file.empty()) << format_stack_lines(frames);
  bool saw_caller = false;
  // The caller is searched for by name because inlined library frames may come before it.
  for (const StackFrame& f : frames) saw_caller |= f.function.find("read_past_end") != std::string::npos;
  EXPECT_TRUE(saw_caller) << format_stack_lines(frames);
}

TEST(Stacktrace, NothingOutsideACatch) { EXPECT_TRUE(current_exception_frames().empty()); }

TEST(Stacktrace, ShortFunctionName) {
  struct Case {
    const char* full;
    const char* shortened;
  } cases[] = {
      {"", "???"},
      {"main.IndexHandler", "IndexHandler"},
      {"example.org/site/router.(*Context).Next", "(*Context).Next"},
      {"a/b/c.d.e", "d.e"},
      {"pkg.f\xc2\xb7"
       "1",
       "f.1"},
      {"sorvel::router::run(int)", "sorvel::router::run(int)"},
      {"foo.cold", "cold"},
  };
  for (const Case& c : cases) EXPECT_EQ(short_function_name(c.full), c.shortened) << c.full;
}

TEST(Stacktrace, StackLines) {
  char path[] = "/tmp/stacktrace_test_XXXXXX";
  // mkstemp fills in the X's and creates the file; the descriptor is closed at once because the
  // test works with the path.
  int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ::close(fd);
  {
    std::ofstream f(path);
    // The second line has blanks on both sides to show trimming, and the third has no newline to
    // show that an unterminated last line is still read.
    f << "first\n  \tsecond line\t \nthird";
  }
  std::string file = path;
  std::vector<StackFrame> frames = {
      {file, 2, 0x1a2b, "pkg.handler"},       {file, 4, 0x10, ""},  // beyond the last line
      {"/nonexistent/x.cpp", 7, 0xff, "x.f"}, {file, 0, 0x1, "a/b.c"}, {"", 0, 0x2, ""},
  };
  EXPECT_EQ(format_stack_lines(frames), file + ":2 (0x1a2b)\n\thandler: second line\n" + file +
                                            ":4 (0x10)\n\t???: ???\n"
                                            "/nonexistent/x.cpp:7 (0xff)\n" +
                                            file + ":0 (0x1)\n\tc: ???\n???:0 (0x2)\n");
  // The file read last is kept for the frames that follow directly.
  std::vector<StackFrame> two = {{file, 1, 1, "p.a"}, {file, 3, 2, "p.b"}};
  std::string first;
  {
    std::vector<StackFrame> one = {two[0]};
    first = format_stack_lines(one);
  }
  EXPECT_EQ(first, file + ":1 (0x1)\n\ta: first\n");
  std::remove(path);
  // The same frame now yields no source line, which shows that file contents are not carried over
  // from one call to the next.
  EXPECT_EQ(format_stack_lines({two[0]}), file + ":1 (0x1)\n");  // gone now
}

}  // namespace
}  // namespace sorvel
