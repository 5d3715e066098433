// Mail between players: the message sender, the mail reader (menu key R)
// and the send-a-message module with its eight-line editor (menu key S).
#include "game/mail.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/db.h"
#include "door/input.h"
#include "door/output.h"
#include "game/lists.h"
#include "game/ui.h"

namespace varno::game {

using namespace door;

namespace {

constexpr int kLineWidth = 70;

// The node file's date text, or today's when there is no node file yet
// (entry sends before it writes the full node file).
std::string NodeDate() {
  if (const auto node = db::ReadNodeFile(); node && !Trimmed(node->date).empty())
    return node->date;
  return db::today();
}

// A message stored, its flag left for the caller to raise: the recipient
// field as stored, and the record (nothing when the message was lost).
struct Stored {
  std::string recipient;
  std::optional<int> record;
};
Stored StoreGameMessage(std::string_view recipient, std::string_view sender, const MessageLines& lines,
                        std::string_view date) {
  db::Message m;
  m.status = 1;
  m.recipient = db::padded(recipient);
  m.sender = db::padded(sender);
  m.date = date.empty() ? NodeDate() : std::string(date);
  m.lines = lines;
  const std::optional<int> record = db::StoreMessage(m);
  return {std::move(m.recipient), record};
}

// ---- Reading ----

std::string SearchingText(const std::string& name) {
  return "Searching for your messages, " + name + "...";
}

void ShowSearching(const std::string& name) {
  Display(SearchingText(name), colour::LightGreen, colour::Red, {.row = 18, .centre = true});
}

// Blanks the whole width of the searching text: a narrower blank would
// leave its first and last letters beside the key prompt.
void BlankPromptRow(const std::string& name) {
  Display(std::string(SearchingText(name).size(), ' '), colour::LightGreen, colour::Red,
          {.row = 18, .centre = true});
}

void ShowMessage(const db::Message& m, const std::string& name) {
  Display("From:", colour::White, colour::Red, {.row = 7, .col = 5});
  Display(db::padded(m.sender), colour::Yellow, colour::Red, {.row = 7, .col = 13});
  Display("Date:", colour::White, colour::Red, {.row = 7, .col = 60});
  Display(db::padded(m.date, 9), colour::Yellow, colour::Red, {.row = 7, .col = 66});
  for (int i = 0; i < 8; ++i)
    Display(db::padded(m.lines[static_cast<size_t>(i)], kLineWidth), colour::Yellow, colour::Red,
            {.row = 9 + i, .col = 5});
  BlankPromptRow(name);
  Display("Press any key to read the next message.", colour::LightGreen, colour::Red,
          {.row = 18, .centre = true});
}

// Shows every message of one scan that is still waiting when its turn comes;
// returns how many were shown.
int ShowWaiting(const std::string& name) {
  int shown = 0;
  for (const int n : db::UnreadMessageNumbers(name)) {
    // Taking it frees the record; another node of the same player may have
    // taken it since the scan.
    const auto message = db::TakeMessage(n, name);
    if (!message) continue;
    ShowMessage(*message, name);
    ++shown;
    OneKey();
    BlankPromptRow(name);
    ShowSearching(name);
  }
  return shown;
}

// ---- Sending: the editor ----

InputField LineField(int line) {
  return {.maxLen = kLineWidth, .timeout = 1000, .echoFg = colour::LightGrey,
          .echoBg = colour::Black, .autoEnd = true, .row = 10 + line, .col = 5, .echo = true};
}

void HelpRow(std::string_view text) {
  Display(std::string(73, ' '), colour::LightGreen, colour::Red, {.row = 19, .col = 4});
  Display(text, colour::LightGreen, colour::Red, {.row = 19, .centre = true});
}

// The eight lines typed in order, then A, S or a line to retype. Returns
// false when the caller aborts.
bool EditMessage(MessageLines& lines) {
  for (int i = 1; i <= 8; ++i)
    Display(std::to_string(i), colour::LightGreen, colour::Red, {.row = 10 + i, .col = 4});
  HelpRow("Press ENTER on line 8 to save or abort.");
  for (int i = 1; i <= 8; ++i) lines[static_cast<size_t>(i - 1)] = GetInput(LineField(i));
  HelpRow("A = Abort     1-8 = Edit line 1 to 8      S = Send this message");
  for (;;) {
    const std::string key = OneKey();
    if (key == "A") return false;
    if (key == "S") return true;
    if (key.size() == 1 && key[0] >= '1' && key[0] <= '8') {
      const int line = key[0] - '0';
      Display(std::string(69, ' '), colour::Black, colour::Black, {.row = 10 + line, .col = 5});
      lines[static_cast<size_t>(line - 1)] = GetInput(LineField(line));
    }
  }
}

// ---- Sending: the dialog ----

void DrawSendWindow() {
  DrawWindow({.top = 5, .left = 3, .bottom = 20, .right = 77, .frame = colour::LightBlue,
              .background = colour::Red, .title = " Send a Message "});
  Display("Press ENTER to see all the players. Type QUIT to abort.", colour::LightGreen,
          colour::Red, {.row = 19, .col = 4});
  Display("Who would you like to send this to?", colour::Yellow, colour::Red,
          {.row = 7, .col = 5});
}

// The index record whose name, upper-cased, is the typed name (upper-cased
// and padded); the search ends at the first never-used record. Freed
// records are passed over, so typing the freed marker finds nobody.
std::optional<std::pair<int, std::string>> FindRecipient(std::string_view typed) {
  const auto hit = db::FindName(db::fieldNamed<db::IndexRecord>("name"), typed, db::NameMatch::AnyCase,
                                db::NameScope::List);
  if (!hit) return std::nullopt;
  return std::pair{hit->first, hit->second.name};
}

void ShowNoSuchPlayer(int location) {
  Display(std::string(73, ' '), colour::LightGreen, colour::Red, {.row = 19, .col = 4});
  Display("          This player doesn't exist.        ", colour::LightGreen, colour::Red,
          {.row = 19, .centre = true});
  OneKey();
  ListAllPlayers();
  // As after the list asked for with Enter: the location's screen again, so
  // nothing of the list stays around the window.
  ShowScreen(db::pictureOf(location));
}

void StartMessage(const std::string& recipient) {
  Display(db::padded(recipient), colour::LightBlue, colour::Red, {.row = 7, .col = 41});
  Display("Please enter your message.", colour::Yellow, colour::Red, {.row = 9, .col = 5});
  for (int row = 11; row <= 18; ++row)
    Display(std::string(73, ' '), colour::Yellow, colour::Black, {.row = row, .col = 4});
}

bool AsksForGangCopy() {
  Display("   Would you like to send this message to everyone in your gang?   ",
          colour::LightGreen, colour::Red, {.beep = true, .row = 19, .centre = true});
  for (;;) {
    const std::string key = OneKey();
    if (key == "Y") return true;
    if (key == "N") return false;
  }
}

// One copy to every other member of the sender's gang.
void SendToGang(const db::Player& sender, int senderRecord, int firstRecipient,
                const MessageLines& lines, const std::string& date) {
  // The members' names from one scan; the messages go out after it, when
  // the player file's lock is no longer held.
  static const db::FieldSet<db::Player> kUsed{"PlayerName"};
  static constexpr const db::Field<db::Player>& kGang = db::fieldNamed<db::Player>("GangName");
  const std::string_view gang = TrimmedRight(sender.GangName);
  std::vector<std::string> members;
  db::Player p;  // decoded into again for each record
  db::scanRecords<db::Player>([&](int n, std::string_view rec) {
    if (n == senderRecord || n == firstRecipient || db::isFreeMarker(rec)) return true;
    // The gang decides on the raw bytes: only a member's name is decoded.
    if (TrimmedRight(db::fieldText(rec, kGang)) != gang) return true;
    db::decodeInto(p, rec, kUsed);
    members.push_back(p.PlayerName);
    return true;
  });
  // Every copy stored, then the members' flags raised from one look at the
  // flag files (each raised even when its copy was lost, as for one message).
  std::vector<std::string> recipients;
  for (const std::string& name : members)
    recipients.push_back(StoreGameMessage(name, sender.PlayerName, lines, date).recipient);
  db::RaiseMailFlagsFor(std::move(recipients));
}

// The dialog of the send module; returns when the caller aborts or a
// message has gone out.
void SendDialog(const db::Player& sender, int senderRecord, const std::string& date) {
  for (;;) {
    DrawSendWindow();
    const std::string typed = ReadTimed(db::kNameWidth, 7, 41, colour::LightGrey, colour::Red);
    if (UpperCase(typed) == "QUIT") return;
    if (typed.empty()) {
      ListAllPlayers();
      ShowScreen(db::pictureOf(sender.Location));
      continue;
    }
    const auto recipient = FindRecipient(typed);
    if (!recipient) {
      ShowNoSuchPlayer(sender.Location);
      continue;
    }
    StartMessage(recipient->second);
    MessageLines lines;
    if (!EditMessage(lines)) return;
    SendGameMessage(recipient->second, sender.PlayerName, lines, date);
    if (AsksForGangCopy()) SendToGang(sender, senderRecord, recipient->first, lines, date);
    return;
  }
}

}  // namespace

std::optional<int> SendGameMessage(std::string_view recipient, std::string_view sender,
                                   const MessageLines& lines, std::string_view date) {
  const Stored stored = StoreGameMessage(recipient, sender, lines, date);
  // Raised even when the message was lost for want of a free record.
  db::RaiseMailFlagFor(stored.recipient);
  return stored.record;
}

void ReadMail(const db::Player& caller) {
  const std::string& stored = caller.PlayerName;
  const std::string name = db::padded(stored);
  DrawWindow({.top = 5, .left = 3, .bottom = 20, .right = 76, .frame = colour::LightBlue,
              .background = colour::Red, .title = " Your Messages "});
  ShowSearching(name);
  // The flag is lowered before each pass, not after the last one: a message
  // stored while the caller reads raises it again instead of being hidden.
  // Another pass follows only when one did (each pass searches the whole
  // message file); a message whose sender raises the flag after that check
  // still makes the menu's mail line blink.
  do {
    db::WriteMailFlag(stored);
  } while (ShowWaiting(name) > 0 && MailWaiting());
}

void SendMessageModule(Visit& visit) {
  const std::optional<db::NodeFile> node = db::ReadNodeFile();
  SendDialog(visit.reload(), visit.record(), node ? node->date : db::today());
  FlushInput();
  if (node) db::WriteNodeFile(*node);
}

}  // namespace varno::game
