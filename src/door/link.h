// The caller link: the byte stream to and from the caller.
// With /FD it is the process's standard input and output as the BBS set them
// up (socket, pipe or pseudo-terminal); otherwise the COM port's serial device.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace varno::door {

class CallerLink {
 public:
  virtual ~CallerLink() = default;
  // Opens the link; false when it is not there (the FOSSIL "not present").
  [[nodiscard]] virtual bool open() = 0;
  virtual void close() = 0;
  // Sends all bytes (short writes looped); a broken link marks the carrier lost.
  virtual void send(std::string_view bytes) = 0;
  // One byte from the caller if one is waiting, already freed of telnet
  // commands and with CR LF / CR NUL folded to CR. Never blocks.
  virtual std::optional<unsigned char> receive() = 0;
  virtual bool waiting() = 0;
  virtual void purge() = 0;
  // False once the caller has gone (hang-up, EOF, EIO, POLLHUP, SIGHUP).
  virtual bool carrier() = 0;
  virtual void setDtr(bool on) = 0;
  // Descriptor to poll() for input, or -1.
  virtual int pollFd() const = 0;
  // Standard input/output cannot be reopened by the time guard.
  virtual bool reopenable() const = 0;
};

// Standard input/output (/FD).
std::unique_ptr<CallerLink> makeStdioLink();
// The serial device of COM <port>: VARNO_COM<port> or /dev/ttyS<port-1>.
std::unique_ptr<CallerLink> makeSerialLink(int comPort);
// Any pair of descriptors (tests); the link does not own them.
std::unique_ptr<CallerLink> makeFdLink(int inFd, int outFd);
// A telnet connection the BBS left open on descriptor fd (DOOR32.SYS comm
// type 2): a data byte 255 is sent doubled, as telnet wants it, and writes
// never block the door or raise SIGPIPE.
std::unique_ptr<CallerLink> makeSocketLink(int fd);
// A serial line the BBS left open on descriptor fd (DOOR32.SYS comm type 1).
std::unique_ptr<CallerLink> makeSerialHandleLink(int fd);

// What a descriptor handed over by the BBS is.
enum class HandleKind { Closed, Socket, Terminal, Other };
HandleKind handleKind(int fd);

// The device path of COM <port>: VARNO_COM<port> when set, else
// /dev/ttyS<port-1>; empty for a port below 1.
std::string serialDevicePath(int comPort);

// Set by the SIGHUP and SIGTERM handler; every link's carrier() reads it.
bool hangupSignalled();
// Arms the SIGHUP and SIGTERM handler and ignores SIGPIPE (a broken link
// shows as EPIPE). BBS hosts send either signal when the caller is gone, so
// both take the carrier-lost way out.
void installHangupHandler();
// Forgets a SIGHUP received so far (a link opened afresh).
void clearHangupSignal();

}  // namespace varno::door
