// Mail between players: reading the caller's messages (menu key R), the
// send-a-message module (menu key S), and the one message sender that every
// module uses to tell another player something.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace varno::game {

// The eight text lines of a message (each shown and stored as 70 columns).
using MessageLines = std::array<std::string, 8>;

// Where a message goes: the game directory and the node-file values the
// sender works from.
struct MailPlace {
  std::string dir;         // game directory, with its trailing '/'
  int messageRecords = 0;  // node file line 8 (held to the records the file has)
  int playerRecords = 0;   // node file line 5: the highest node number searched
  std::string date;        // node file line 3, the date text stored with the message
};

// The running session's place: its game directory, the counts of the game
// files and today's date text.
[[nodiscard]] MailPlace CurrentMailPlace();

// Stores the message in the first free message record (claimed under that
// record's lock, so two nodes never take the same one) and raises the mail
// flag of the node the recipient plays on. With no free record the message
// is lost without a word; the flag is raised all the same. Names are padded
// to 36 as stored; the recipient's name is compared as stored.
void SendGameMessage(const MailPlace& place, std::string_view recipient, std::string_view sender,
                     const MessageLines& lines);
// The same for the running session (CurrentMailPlace()).
void SendGameMessage(std::string_view recipient, std::string_view sender,
                     const MessageLines& lines);

// Main menu R: shows each waiting message of the caller (slot 1) one after
// another, frees each once shown, then lowers this node's mail flag.
void ReadMail();

// Main menu S: reads TEMP.<node>, loads the caller into slot 1, runs the
// send dialog with its editor and the copy to the gang, then FlushInput and
// writes the node file back unchanged.
void SendMessageModule();

}  // namespace varno::game
