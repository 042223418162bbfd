/*
 * Reads terminal input on Linux in two ways. ReadLine blocks for one line and turns echo off for
 * hidden answers. Watch returns an object whose thread delivers each input line, and each SIGINT
 * or SIGTERM, through callbacks. Signals reach that thread through a self-pipe: the handler only
 * writes a byte to the write end published in gSignalPipe. The thread polls the read end of that
 * pipe together with the input and a wake pipe, which the destructor uses to stop it.
 */
#include "platform/linux/LinuxTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "platform/linux/UniqueFd.h"

namespace brivak::platform {

namespace {

// A longer unfinished line of the watch is dropped; a typed answer keeps its first 4096 bytes.
constexpr std::size_t kMaxLineBytes = 65536;
constexpr std::size_t kMaxAnswerBytes = 4096;

// The write end of the signal pipe of the running watch; a signal handler can reach nothing else.
std::atomic<int> gSignalPipe{-1};

// Makes only an atomic load and one write. The pipe is non-blocking, so when it is full the byte
// is dropped rather than the handler blocking.
extern "C" void OnStopSignal(int signal) {
  const int fd = gSignalPipe.load();
  if (fd >= 0) {
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
  }
}

// A CRLF line loses its CR, so "yes\r" gives "yes"; a CR elsewhere in the line stays.
std::string StripCarriageReturn(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Reads the input and the signal pipe on a thread of its own; its destructor wakes the thread
// through the wake pipe and joins it before the handlers are put back.
class LinuxTerminalWatch : public TerminalWatch {
 public:
  LinuxTerminalWatch(int inputFd, std::function<void(std::string)> onLine, std::function<void()> onStop)
      : inputFd_(inputFd), onLine_(std::move(onLine)), onStop_(std::move(onStop)) {
    int fds[2] = {-1, -1};
    // The signal pipe is non-blocking for the handler's sake. The wake pipe stays blocking, since
    // only the destructor writes to it, one byte.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      signalRead_.Reset(fds[0]);
      signalWrite_.Reset(fds[1]);
    }
    if (::pipe2(fds, O_CLOEXEC) == 0) {
      wakeRead_.Reset(fds[0]);
      wakeWrite_.Reset(fds[1]);
    }
    // The write end is published before the handlers are installed, so a signal arriving right
    // after sigaction already finds the pipe.
    gSignalPipe = signalWrite_.Get();
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &oldInt_);
    ::sigaction(SIGTERM, &action, &oldTerm_);
    // While the watch lives, a write to a closed pipe fails with EPIPE instead of ending the
    // process.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &oldPipe_);
    // The thread starts last, once every member that Run reads is set.
    thread_ = std::thread([this] { Run(); });
  }

  ~LinuxTerminalWatch() override {
    // One byte on the wake pipe makes poll in Run return and the thread end. The join must come
    // before the handlers are restored and the pipes close.
    if (wakeWrite_.Valid()) {
      const char byte = 0;
      [[maybe_unused]] const ssize_t n = ::write(wakeWrite_.Get(), &byte, 1);
    }
    thread_.join();
    ::sigaction(SIGINT, &oldInt_, nullptr);
    ::sigaction(SIGTERM, &oldTerm_, nullptr);
    ::sigaction(SIGPIPE, &oldPipe_, nullptr);
    // Cleared after the old handlers are back and before the member pipes close, so the write end
    // stays published only while it is open.
    gSignalPipe = -1;
  }

 private:
  void Run() {
    bool inputOpen = true;
    std::string pending;
    for (;;) {
      // poll ignores a negative descriptor. This is how the input drops out after it ends, while
      // the signal and wake pipes are still watched.
      pollfd fds[3] = {{wakeRead_.Get(), POLLIN, 0},
                       {signalRead_.Get(), POLLIN, 0},
                       {inputOpen ? inputFd_ : -1, POLLIN, 0}};
      if (::poll(fds, 3, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // A wake byte ends the thread at once, ahead of any signal or input reported in the same
      // round.
      if (fds[0].revents != 0) return;
      if (fds[1].revents != 0) {
        char byte = 0;
        // One byte is drained per round, so two queued signals give two onStop_ calls over two
        // rounds.
        [[maybe_unused]] const ssize_t n = ::read(signalRead_.Get(), &byte, 1);
        onStop_();
      }
      if (inputOpen && fds[2].revents != 0) {
        char buffer[4096];
        const ssize_t n = ::read(inputFd_, buffer, sizeof buffer);
        // A failed read other than EINTR is handled like end of input. An unfinished line left in
        // pending is not delivered.
        if (n <= 0) {
          if (n < 0 && errno == EINTR) continue;
          inputOpen = false;  // end of input: only the lines end
          continue;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        // Each complete line is delivered in order: reading "ab\r\ncd" calls onLine_("ab") and
        // keeps "cd" for the next read.
        for (std::size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
          std::string line = pending.substr(0, eol);
          pending.erase(0, eol + 1);
          onLine_(StripCarriageReturn(std::move(line)));
        }
        // The partial line is thrown away whole, and its rest, up to the next newline, then
        // arrives as a line of its own.
        if (pending.size() > kMaxLineBytes) pending.clear();
      }
    }
  }

  const int inputFd_;
  std::function<void(std::string)> onLine_;
  std::function<void()> onStop_;
  UniqueFd signalRead_, signalWrite_, wakeRead_, wakeWrite_;
  struct sigaction oldInt_ {
  }, oldTerm_{}, oldPipe_{};
  std::thread thread_;
};

}  // namespace

std::optional<std::string> LinuxTerminal::ReadLine(bool hidden) {
  // Echo changes only for hidden answers read from a terminal whose attributes could be read;
  // pipes and files are read as they are.
  const bool terminal = hidden && ::isatty(inputFd_) == 1;
  termios saved{};
  const bool quiet = terminal && ::tcgetattr(inputFd_, &saved) == 0;
  if (quiet) {
    termios noEcho = saved;
    noEcho.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // ECHO off hides the typed characters while ECHONL still echoes the newline. TCSAFLUSH also
    // discards input that was typed but not yet read.
    noEcho.c_lflag |= ECHONL;
    ::tcsetattr(inputFd_, TCSAFLUSH, &noEcho);
  }
  // Byte by byte, so that nothing after the line is consumed.
  std::string line;
  bool any = false;
  std::optional<std::string> result;
  for (;;) {
    char c = 0;
    const ssize_t n = ::read(inputFd_, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    // End of input with nothing read gives nullopt; after some bytes, it gives the unfinished
    // line.
    if (n <= 0) {
      if (any) result = StripCarriageReturn(std::move(line));
      break;
    }
    any = true;
    if (c == '\n') {
      result = StripCarriageReturn(std::move(line));
      break;
    }
    // Bytes past 4096 are still read up to the newline but dropped, so the next read starts after
    // this line.
    if (line.size() < kMaxAnswerBytes) line.push_back(c);
  }
  // The loop leaves only through break, so the saved attributes are always restored here.
  if (quiet) ::tcsetattr(inputFd_, TCSAFLUSH, &saved);
  return result;
}

std::unique_ptr<TerminalWatch> LinuxTerminal::Watch(std::function<void(std::string)> onLine,
                                                    std::function<void()> onStop) {
  return std::make_unique<LinuxTerminalWatch>(inputFd_, std::move(onLine), std::move(onStop));
}

}  // namespace brivak::platform
