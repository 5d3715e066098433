// The RLogin handshake (RFC 1282) as a board's software sends it when it
// logs its caller in here: NUL, client-user, NUL, server-user, NUL,
// terminal-type/speed, NUL. The board sends its caller's name as the
// client-user and its key as the server-user.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace varno::server {

// The whole handshake may not be longer: a peer that sends more is not an
// RLogin client.
inline constexpr size_t kHandshakeCap = 512;

struct RloginHandshake {
  std::string clientUser;  // the caller's name on his board
  std::string serverUser;  // the board's key
  std::string terminal;    // "ansi-bbs/38400", "xtrn=varno", ...
};

enum class HandshakeStatus { Complete, Incomplete, Malformed };

struct HandshakeParse {
  HandshakeStatus status = HandshakeStatus::Incomplete;
  RloginHandshake handshake;
  size_t length = 0;  // bytes of the handshake, when complete
};

// Parses the first bytes a client sent. Malformed: the first byte is not
// NUL, or no complete handshake within kHandshakeCap bytes.
[[nodiscard]] HandshakeParse ParseRloginHandshake(std::string_view bytes);

// The speed after the terminal type's '/', or `fallback` without one.
[[nodiscard]] int TerminalSpeed(std::string_view terminal, int fallback = 38400);

// Reads the handshake from a connected socket within `deadline`, taking
// exactly its bytes off the socket (what the caller types after it stays
// there for the door). Nothing, with the reason in `why`, when the peer
// sends something else, too much, closes, or is too slow.
[[nodiscard]] std::optional<RloginHandshake> ReadRloginHandshake(int fd, std::chrono::milliseconds deadline,
                                                                 std::string& why);

}  // namespace varno::server
