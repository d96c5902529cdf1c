// The system calls made for every request (reading a socket, sending an
// answer, writing a console line, waiting for events) without the C
// library's cancellation points. The program never cancels a thread, and
// the cancellable wrappers switch the thread's cancellation state on and off
// around each call. Same arguments, results and errno as the library's calls;
// sanitizer builds use the library's calls, which the sanitizers watch.
#pragma once

#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>

namespace sorvel::plain {

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
inline ssize_t recv(int fd, void* buf, size_t n, int flags) { return ::recv(fd, buf, n, flags); }
inline ssize_t sendmsg(int fd, const msghdr* msg, int flags) { return ::sendmsg(fd, msg, flags); }
inline ssize_t write(int fd, const void* buf, size_t n) { return ::write(fd, buf, n); }
inline int epoll_wait(int epfd, epoll_event* events, int max, int timeout) {
  return ::epoll_wait(epfd, events, max, timeout);
}
#else
inline ssize_t recv(int fd, void* buf, size_t n, int flags) {
  return ::syscall(SYS_recvfrom, fd, buf, n, flags, nullptr, nullptr);
}
inline ssize_t sendmsg(int fd, const msghdr* msg, int flags) { return ::syscall(SYS_sendmsg, fd, msg, flags); }
inline ssize_t write(int fd, const void* buf, size_t n) { return ::syscall(SYS_write, fd, buf, n); }
inline int epoll_wait(int epfd, epoll_event* events, int max, int timeout) {
  // epoll_pwait without a signal mask is epoll_wait (and exists everywhere).
  return static_cast<int>(::syscall(SYS_epoll_pwait, epfd, events, max, timeout, nullptr, _NSIG / 8));
}
#endif

}  // namespace sorvel::plain
