// The field editor GetInput with its wait loop, and the small input calls
// around it (FlushInput, PollKey, PressEnter).
#include "door/input.h"

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "door/door.h"
#include "door/input_parts.h"
#include "door/link.h"
#include "door/output.h"

namespace varno::door {

namespace {

constexpr int kBackspace = 8;
constexpr int kEnter = 13;
constexpr int kEscape = 27;
constexpr int kDelete = 127;  // what most terminals send for Backspace
// The bytes of one key's escape sequence arrive together; this long a gap
// ends a sequence (or makes an ESC a lone one).
constexpr int kSequenceGapMs = 100;
constexpr int kMaxSequence = 16;
constexpr size_t kMaxWrappedLines = 20;

// The state of one GetInput call. Each call has its own, so the chat's
// GetInput, which runs inside another, leaves the outer field untouched.
struct Field {
  explicit Field(const InputField& field) : f(field) {}
  const InputField& f;
  int32_t start = 0;
  int startCol = 1;
  int32_t lastPassSeconds = 0;
  bool suppressLineFeed = false;
  bool rang = false;  // the full field has beeped since input last ran dry
  std::vector<std::string> wrapped;  // finished lines, each with its trailing space
  size_t wrappedLength = 0;

  size_t length() const { return wrappedLength + session().inputBuffer.size(); }
  bool full() const { return f.maxLen > 0 && length() >= static_cast<size_t>(f.maxLen); }
};

void Beep() { Display("", colour::White, colour::Black, {.beep = true}); }

void Echo(const Field& fld, std::string_view text, int col = 0) {
  session().suppressMarkup = true;
  Display(text, fld.f.echoFg, fld.f.echoBg, {.col = col});
}

// One byte from the caller, 0 when none; a lost carrier ends the session.
int TakeCallerKey() {
  Door& d = door();
  // SIGHUP or SIGTERM in a local session: no link to notice it.
  if (!d.link) {
    if (hangupSignalled()) CarrierLost();
    return 0;
  }
  if (!d.link->carrier()) CarrierLost();
  std::optional<unsigned char> b = d.link->receive();
  if (!b || *b == 0) return 0;
  if (d.s.fossil && *b == '*') return 0;
  d.s.lastKeyCode = *b;
  return *b;
}

}  // namespace

void CheckCarrier() {
  Door& d = door();
  if (d.link ? !d.link->carrier() : hangupSignalled()) CarrierLost();
}

namespace {

// The caller's next byte, waiting a little for it.
std::optional<unsigned char> NextSequenceByte(CallerLink& link) {
  if (std::optional<unsigned char> b = link.receive()) return b;
  pollfd p{link.pollFd(), POLLIN, 0};
  if (p.fd < 0) return std::nullopt;
  (void)poll(&p, 1, kSequenceGapMs);
  return link.receive();
}

// After an ESC from the caller: the CSI (ESC [) or SS3 (ESC O) sequence of an
// arrow or function key is taken whole and gives nothing; a lone ESC stays
// ESC; any other byte is the caller's next key. A byte that cannot be part
// of a sequence (Enter, say) ends it and is the key.
int AfterEscape(CallerLink& link) {
  const std::optional<unsigned char> intro = NextSequenceByte(link);
  if (!intro) return kEscape;
  if (*intro != '[' && *intro != 'O') return *intro;
  for (int i = 0; i < kMaxSequence; ++i) {
    const std::optional<unsigned char> c = NextSequenceByte(link);
    if (!c) return 0;
    if (i == 0 && *intro == '[' && *c == '[') continue;  // ESC [ [ A: the Linux console's F1
    if (*c >= 0x40 && *c <= 0x7e) return 0;              // the final byte
    if (*c < 0x20 || *c > 0x3f) return *c;
  }
  return 0;
}

// A caller's key as a field takes it: escape sequences gone, DEL as Backspace.
int TakeFieldKey() {
  int key = TakeCallerKey();
  if (key == kEscape && door().link) {
    key = AfterEscape(*door().link);
    if (key != 0) session().lastKeyCode = key;
  }
  return key == kDelete ? kBackspace : key;
}

std::optional<int> TakeLocalKey() {
  std::optional<int> k = door().keyboard.readKey();
  if (k) session().lastKeyCode = *k;
  return k;
}

void MoveCursorBack() {
  DoorSession& s = session();
  if (s.cursorCol > 1) {
    --s.cursorCol;
  } else if (s.cursorRow > 1) {
    --s.cursorRow;
    s.cursorCol = LocalConsole::kCols;
  }
}

void Backspace(Field& fld) {
  DoorSession& s = session();
  if (!s.inputBuffer.empty()) {
    s.inputBuffer.pop_back();
    // What was never echoed is not on screen, so there is nothing to erase.
    if (!fld.f.echo) return;
    SendCaller("\b \b");
    WriteLocal("\b \b");
    MoveCursorBack();
  } else if (!fld.wrapped.empty()) {
    s.inputBuffer = std::move(fld.wrapped.back());
    fld.wrapped.pop_back();
    fld.wrappedLength -= s.inputBuffer.size();
    if (s.cursorRow > 1) --s.cursorRow;
    int lineStart = fld.wrapped.empty() ? fld.startCol : 1;
    s.cursorCol = std::min<int>(lineStart + static_cast<int>(s.inputBuffer.size()),
                                LocalConsole::kCols);
    Display("", fld.f.echoFg, fld.f.echoBg);  // the caller's cursor goes up there too
  }
}

// Moves the word being typed to the next line once the cursor passes column
// 79; a line without a space stays as it is.
void WrapWord(Field& fld) {
  DoorSession& s = session();
  if (s.cursorCol <= 79 || fld.wrapped.size() >= kMaxWrappedLines) return;
  size_t space = s.inputBuffer.rfind(' ');
  if (space == std::string::npos) return;
  std::string word = s.inputBuffer.substr(space + 1);
  s.inputBuffer.resize(space + 1);
  fld.wrappedLength += s.inputBuffer.size();
  fld.wrapped.push_back(std::move(s.inputBuffer));
  if (!word.empty()) Echo(fld, std::string(word.size(), ' '), s.cursorCol - static_cast<int>(word.size()));
  LineFeed();
  s.inputBuffer = word;
  if (!word.empty()) Echo(fld, word);
}

// A full field, or a store of wrapped lines that can take no more at the
// right edge, refuses the character.
bool Refused(const Field& fld) {
  if (!fld.f.autoEnd && fld.full()) return true;
  return fld.wrapped.size() >= kMaxWrappedLines && session().cursorCol >= LocalConsole::kCols;
}

// Types one character; true when the automatic end is reached.
bool TypeChar(Field& fld, char c) {
  DoorSession& s = session();
  s.lastKeyTime = SecondsNow();
  if (Refused(fld)) {
    // A paste into a full field rings once, not once a character.
    if (!fld.rang) Beep();
    fld.rang = true;
    return false;
  }
  s.inputBuffer.push_back(c);
  if (fld.f.echo) {
    Echo(fld, std::string_view(&c, 1));
    WrapWord(fld);
  }
  return fld.f.autoEnd && fld.full();
}

bool InputWaiting() {
  Door& d = door();
  return (d.link && d.link->waiting()) || d.keyboard.ready();
}

// Sleeps in poll() until the caller or the local keyboard has something, or
// at most a second, so the time guard and the status bar keep running.
void WaitForInput() {
  Door& d = door();
  if (InputWaiting()) return;
  FlushCaller();  // the caller sees the whole screen before the door sleeps
  std::chrono::milliseconds limit(1000);
  int64_t escMs = d.keyboard.msUntilDecided(clock().monotonicMs());
  if (escMs >= 0) limit = std::min(limit, std::chrono::milliseconds(escMs));
  d.console.flush();
  pollfd fds[2];
  nfds_t n = 0;
  if (d.link && d.link->pollFd() >= 0) fds[n++] = {d.link->pollFd(), POLLIN, 0};
  if (d.keyboard.fd() >= 0) fds[n++] = {d.keyboard.fd(), POLLIN, 0};
  if (poll(fds, n, 0) != 0) return;  // ready, hung up or interrupted: next pass tells
  std::chrono::milliseconds sleep = clock().idleWait(limit);
  (void)poll(fds, n, static_cast<int>(sleep.count()));
}

Field BeginField(const InputField& f) {
  DoorSession& s = session();
  Field fld(f);
  door().console.setCursorVisible(true);
  s.inputBuffer.clear();
  fld.start = SecondsNow();
  fld.lastPassSeconds = fld.start;
  s.lastKeyTime = fld.start;
  // Taken now: a chat started from inside this call runs its own GetInput.
  fld.suppressLineFeed = s.suppressNextLineFeed;
  s.suppressNextLineFeed = false;
  Display(f.prompt, f.promptFg, f.promptBg, {.row = f.row, .col = f.col, .markup = true});
  // Typing starts where the prompt ended; wrapped lines return there.
  fld.startCol = s.cursorCol;
  return fld;
}

bool TimedOut(const Field& fld) {
  if (fld.f.timeout == 0) return false;
  return SecondsBetween(fld.start, SecondsNow()) > std::abs(static_cast<long long>(fld.f.timeout));
}

const std::string& EndField(Field& fld) {
  DoorSession& s = session();
  if (!fld.suppressLineFeed) LineFeed();
  if (!fld.wrapped.empty()) {
    std::string all;
    for (const std::string& line : fld.wrapped) all += line;
    s.inputBuffer = all + s.inputBuffer;
  }
  return s.inputBuffer;
}

}  // namespace

const std::string& GetInput(const InputField& f) {
  DoorSession& s = session();
  ++s.inputWaits;
  Field fld = BeginField(f);
  for (;;) {
    TimeGuard();
    int32_t now = SecondsNow();
    RefreshStatus(fld.lastPassSeconds, now);
    fld.lastPassSeconds = now;
    int remote = TakeFieldKey();
    std::optional<int> local = TakeLocalKey();
    int lk = local.value_or(0);
    if (remote == kBackspace || lk == kBackspace) {
      Backspace(fld);
    } else if (remote == kEnter || lk == kEnter) {
      break;
    } else if ((lk > 31 || remote > 31) && lk <= 127 && remote <= 127) {
      // The sysop's key wins over the caller's in the same pass.
      if (TypeChar(fld, static_cast<char>(lk > 31 ? lk : remote))) break;
    }
    if (local) {
      s.lastKeyTime = SecondsNow();
      if (SysopKey(*local)) return s.inputBuffer;
    }
    if (TimedOut(fld)) {
      s.inputBuffer = "-1";
      return s.inputBuffer;
    }
    if (remote == 0 && !local) {
      fld.rang = false;
      WaitForInput();
    }
  }
  return EndField(fld);
}

KeyboardTimeoutSuspended::KeyboardTimeoutSuspended() { ++session().keyboardTimeoutOff; }

KeyboardTimeoutSuspended::~KeyboardTimeoutSuspended() {
  DoorSession& s = session();
  if (--s.keyboardTimeoutOff == 0) s.lastKeyTime = SecondsNow();
}

void FlushInput(int which) {
  Door& d = door();
  if (which != 2 && d.link) d.link->purge();
  if (which != 1) d.keyboard.flush();
}

void PollKey() {
  Door& d = door();
  DoorSession& s = d.s;
  s.inputBuffer.clear();
  int code = 0;
  if (d.link) {
    code = TakeCallerKey();
  } else if (hangupSignalled()) {
    CarrierLost();
  } else if (std::optional<int> k = TakeLocalKey()) {
    code = *k;
  }
  // Extended keys have no character of their own.
  if (code > 0 && code < 256) s.inputBuffer.push_back(static_cast<char>(code));
}

void PressEnter() {
  DoorSession& s = session();
  if (s.cursorRow == 23) LineFeed();
  int row = s.cursorRow, col = s.cursorCol;
  if (s.ansi) {
    ClrEol(23, 1, 0);
    Display(" Press <%}ENTER}> to Continue ", colour::LightRed, colour::Black,
            {.row = 23, .centre = true, .markup = true});
  } else {
    if (s.cursorRow < 23) LineFeed();
    Display(std::string(27, ' ') + " Press <ENTER> to Continue ", colour::White, colour::Black);
  }
  s.suppressNextLineFeed = true;
  GetInput({.maxLen = 80, .timeout = 0, .echo = false});
  if (s.ansi) {
    ClrEol(23, 1, 0);
    s.cursorRow = row;
    s.cursorCol = col;
    Display("", colour::White, colour::Black);
  }
}

}  // namespace varno::door
