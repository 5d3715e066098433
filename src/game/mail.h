// Mail between players: reading the caller's messages (menu key R), the
// send-a-message module (menu key S), and the one message sender that every
// module uses to tell another player something.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/player.h"
#include "game/module.h"

namespace varno::game {

// The eight text lines of a message (each shown and stored as 70 columns).
using MessageLines = std::array<std::string, 8>;

// Stores the message in the first free message record (claimed under that
// record's lock, so two nodes never take the same one) and raises the mail
// flag of the node the recipient plays on. With no free record the message
// is lost without a word; the flag is raised all the same. Names are given
// as stored (they are padded to 36); `date` is the node file's date text,
// empty for the node file's (or, without one, today's). Returns the record
// the message went to, if any.
std::optional<int> SendGameMessage(std::string_view recipient, std::string_view sender,
                                   const MessageLines& lines, std::string_view date = {});

// Main menu R: shows each waiting message of the caller one after another,
// frees each once shown, then lowers this node's mail flag.
void ReadMail(const db::Player& caller);

// Main menu S: reads TEMP.<node> and the caller's record again, runs the
// send dialog with its editor and the copy to the gang, then FlushInput and
// writes the node file back unchanged.
void SendMessageModule(Visit& visit);

}  // namespace varno::game
