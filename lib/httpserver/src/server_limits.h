// The HTTP server's limits and sizes, each named for what it bounds and
// defined once; a limit that follows from others is written in their terms.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sorvel::http::detail {

// Reading a request head.
// The read limit of a request head: bytes read from the socket while the
// head is not complete; a head that needs more gets the 431 reply.
inline constexpr size_t kHeadReadLimit = 1048576 + 4096;
// The most one read from the socket asks for.
inline constexpr size_t kReadChunk = 16 * 1024;
// The input buffer: the longest head and reads beyond it.
inline constexpr size_t kInputCapacity = kHeadReadLimit + 4 * kReadChunk;
// After a POST, at most this many CR and LF bytes are skipped before the next
// request line.
inline constexpr size_t kCrLfSkippedAfterPost = 4;
// An idle connection's next request begins once this many of its bytes are
// here.
inline constexpr size_t kNextHeadStart = 4;
// A pooled working set keeps room for this many header fields (and
// transfer codings); a head with more gives the extra room back when its
// set returns to the pool. A fresh set reserves kFieldsReserved.
inline constexpr size_t kFieldsKept = 256;
inline constexpr size_t kFieldsReserved = 32;

// Request bodies.
// Unread request body bytes the server reads and drops so that the
// connection can carry the next request; a body with more is given up.
inline constexpr int64_t kDroppedBodyLimit = 256 << 10;
// Body bytes of the server-wide options request that are read and dropped.
inline constexpr int64_t kOptionsBodyLimit = 4096;
// Longest chunk-size line and trailer section of a chunked body, CRLFs
// included.
inline constexpr size_t kChunkLineLimit = 4096;
// Chunked framing bytes beyond what the chunks' data justifies.
inline constexpr int64_t kChunkOverheadLimit = 16 * 1024;

// Answers.
// The answer's body buffer: its head goes out when it first overflows.
inline constexpr size_t kBodyBuffer = 2048;
// The connection's output buffer on the way to the socket.
inline constexpr size_t kOutputBuffer = 4096;
// A file piece read at a time for an answer that cannot send the file as it
// is (chunked, or dropped for HEAD).
inline constexpr size_t kFilePiece = 16 * 1024;

// Sharing a loop. A fiber that never has to wait gives its loop to the other
// connections after this many answers (a pipelining client) or this many
// bytes read or written (a long head or a long answer) since it last waited.
inline constexpr uint8_t kRequestsPerTurn = 32;
inline constexpr size_t kBytesPerTurn = 64 << 10;

// Working sets.
// A connection fiber's stack, and the inaccessible guard below it.
#if defined(SORVEL_SANITIZE)
inline constexpr size_t kStackSize = 1024 * 1024;
#else
inline constexpr size_t kStackSize = 256 * 1024;
#endif
inline constexpr size_t kGuardSize = 4096;
// Idle working sets a loop keeps for its next busy connections.
inline constexpr size_t kPooledWorkingSets = 64;

// Failure reports: the call-stack trace after a failure that escaped
// dispatch is cut at this many bytes.
inline constexpr size_t kPanicTraceLimit = 64 << 10;

}  // namespace sorvel::http::detail
