// The mail screens as the caller sees them: reading waiting messages, the
// send dialog with its editor, the unknown name and the copy to the gang.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "db/db.h"
#include "door/output.h"
#include "game/mail.h"
#include "mail_fixture.h"

namespace varno::game {
namespace {

using door::colour::LightBlue;
using door::colour::LightGreen;
using door::colour::Red;
using door::colour::White;
using door::colour::Yellow;
using test::DoorRun;
using test::GameDir;
using test::makePlayer;
using test::putPlayer;
using test::Unread;

const std::string kNextMessage = "Press any key to read the next message.";
const std::string kWho = "Who would you like to send this to?";
const std::string kEditorKeys = "A = Abort     1-8 = Edit line 1 to 8      S = Send this message";
const std::string kGangQuestion = "Would you like to send this message to everyone in your gang?";
const std::string kLinesPrompt = "Press ENTER on line 8 to save or abort.";

// Fills the slots from the top and leaves the rest at their default, so Lines({"a", "b"}) sets
// slots 0 and 1. Nothing checks the length of the list: it must not have more entries than a
// message has lines, which is eight.
MessageLines Lines(std::initializer_list<std::string> first) {
  MessageLines lines;
  size_t i = 0;
  for (const std::string& l : first) lines[i++] = l;
  return lines;
}

// Reads in binary mode so that line ends come back unchanged and two results can be compared byte
// for byte. A file that can't be opened gives an empty string.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

TEST(ReadMail, ShowsEachWaitingMessageAfterAKeyFreesItAndLowersTheFlag) {
  GameDir dir(5);
  putPlayer(1, makePlayer("ALICE", "ROSES"));
  putPlayer(2, makePlayer("BOB", "ROSES"));
  // The recipient comes first and the sender second. The message to BOB sits between ALICE's own,
  // so the reader has to pass over a record that isn't hers and still go on to the later ones.
  SendGameMessage("ALICE", "BOB", Lines({"first one", "second line"}), "Jan 05/96");
  SendGameMessage("BOB", "ALICE", Lines({"not for alice"}), "Jan 05/96");
  SendGameMessage("ALICE", "A friendly tipster", Lines({"second one"}), "Feb 11/97");
  SendGameMessage("ALICE", "BOB", Lines({"third one", "", "", "", "", "", "", "last line"}),
                  "Mar 30/98");
  // The flag starts raised, so finding it lowered at the end shows a change.
  test::WriteMailFile(1, db::padded("ALICE"), "1");

  DoorRun run;
  run.Start([] { ReadMail(db::LoadPlayer(1)); });
  struct Shown {
    std::string sender, date, line1;
  } expected[] = {{"BOB", "Jan 05/96", "first one"},
                  {"A friendly tipster", "Feb 11/97", "second one"},
                  {"BOB", "Mar 30/98", "third one"}};
  for (const Shown& e : expected) {
    ASSERT_TRUE(run.Await(e.line1)) << run.screen().screenText();
    auto& s = run.screen();
    EXPECT_EQ(s.findRow(kNextMessage), 18);
    // Nothing of the searching text is left beside the prompt.
    EXPECT_EQ(Trimmed(s.textAt(18, 4, 72)), kNextMessage);
    EXPECT_EQ(s.textAt(9, 5, static_cast<int>(e.line1.size())), e.line1);
    EXPECT_EQ(s.textAt(7, 5, 5), "From:");
    // The sender is drawn padded to 36 columns, 13 to 48, so a short name such as BOB also wipes
    // what a longer one left there.
    EXPECT_EQ(s.textAt(7, 13, 36), db::padded(e.sender));
    EXPECT_EQ(s.textAt(7, 60, 5), "Date:");
    EXPECT_EQ(s.textAt(7, 66, 9), e.date);
    EXPECT_EQ(s.fg(7, 5), White);
    EXPECT_EQ(s.fg(7, 13), Yellow);
    EXPECT_EQ(s.bg(7, 13), Red);
    EXPECT_EQ(s.fg(9, 5), Yellow);
    // find counts from 0 and screen columns from 1, hence the + 1.
    EXPECT_EQ(s.fg(18, s.rowText(18).find("Press") + 1), LightGreen);
    ASSERT_TRUE(run.Answer(e.line1, "x"));
  }
  ASSERT_TRUE(run.Finish());
  EXPECT_TRUE(run.screen().contains("Searching for your messages, " + db::padded("ALICE") + "..."));
  // The last message's eighth line was drawn on row 16.
  EXPECT_EQ(run.screen().textAt(16, 5, 9), "last line");

  // The three messages that were read are gone from the unread ones, and the one addressed to BOB
  // is still there.
  const auto left = Unread();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(TrimmedRight(left[0].second.recipient), "BOB");
  const auto flag = db::ReadMailFlag(1);
  ASSERT_TRUE(flag);
  EXPECT_FALSE(flag->raised);
  EXPECT_EQ(TrimmedRight(flag->playerName), "ALICE");
}

TEST(ReadMail, WithNothingWaitingLowersTheFlagWithoutAKey) {
  GameDir dir(5);
  putPlayer(1, makePlayer("ALICE", "ROSES"));
  // A message for somebody else is waiting, so the mail isn't empty. It must neither be shown to
  // ALICE nor be used up. No key is sent in this test, so a prompt that waited for one would keep
  // the door from finishing.
  SendGameMessage("BOB", "ALICE", Lines({"for bob"}), "Jan 05/96");
  test::WriteMailFile(1, "ALICE", "1");
  DoorRun run;
  run.Start([] { ReadMail(db::LoadPlayer(1)); });
  ASSERT_TRUE(run.Finish());
  EXPECT_FALSE(run.screen().contains(kNextMessage));
  EXPECT_FALSE(db::ReadMailFlag(1)->raised);
  EXPECT_EQ(Unread().size(), 1u);
}

// ---- Sending ----

class SendMessage : public ::testing::Test {
 protected:
  // Builds a small world before the door starts: ALICE, BOB, CARL and EVE share a gang, DAVE leads
  // another, and record 5 is free. EVE comes after the free record, so a search through the
  // players that stopped at the gap would miss her.
  void SetUp() override {
    putPlayer(1, makePlayer("ALICE", "ROSES", true));
    putPlayer(2, makePlayer("BOB", "ROSES"));
    putPlayer(3, makePlayer("CARL", "ROSES"));
    putPlayer(4, makePlayer("DAVE", "THORNS", true));
    db::WriteFreedPlayer(5);
    ASSERT_TRUE(db::writeRecord(5, db::IndexRecord{"unused", 5}));
    putPlayer(6, makePlayer("EVE", "ROSES"));
    db::NodeFile node;
    // The sender and the date that the tests find in a sent message, ALICE and Jan 05/96, are the
    // ones set here.
    node.playerName = db::padded("ALICE");
    node.recordNumber = 1;
    node.date = "Jan 05/96";
    node.place = "varno";
    node.maxPlayers = 8;
    node.maxGangs = 5;
    node.membersPerGang = 1;
    node.messageRecords = 40;
    node.fightFlags[3] = 1;
    db::WriteNodeFile(node);
    // Taken before the door starts, to be compared with the file after the visit.
    nodeFile_ = FileText(db::gamePath(db::NodeFileName(1)));
    test::WriteMailFile(2, db::padded("BOB"), "0");
    // The door's function reads the node file and uses the result without testing it, so the file
    // has to be written before Start.
    run_.Start([] {
      db::NodeFile values = *db::ReadNodeFile();
      Visit visit(1, values);
      SendMessageModule(visit);
    });
  }

  // Types the recipient, then the eight lines.
  void Address(std::string_view name, std::string_view lines) {
    ASSERT_TRUE(run_.Answer(kWho, std::string(name) + "\r"));
    // The lines go in as one string and must complete eight lines, or the editor never shows its
    // keys. Enter ends a line, so "hello bob" and "line two" need six more Enters after their own
    // two.
    ASSERT_TRUE(run_.Answer(kLinesPrompt, lines));
  }
  std::vector<std::pair<int, db::Message>> Messages() { return Unread(); }

  GameDir dir_{8};
  DoorRun run_;
  std::string nodeFile_;
};

TEST_F(SendMessage, ANameTypedInLowerCaseFindsTheRecipient) {
  Address("bob", "hello bob\rline two\r\r\r\r\r\r\r");
  ASSERT_TRUE(run_.Await(kEditorKeys));
  EXPECT_EQ(run_.screen().textAt(7, 41, 3), "BOB");
  EXPECT_EQ(run_.screen().fg(7, 41), LightBlue);
  EXPECT_EQ(run_.screen().textAt(11, 4, 1), "1");
  EXPECT_EQ(run_.screen().textAt(18, 4, 1), "8");
  ASSERT_TRUE(run_.Answer(kEditorKeys, "S"));
  ASSERT_TRUE(run_.Await(kGangQuestion));
  EXPECT_GE(run_.screen().bells(), 1);
  ASSERT_TRUE(run_.Answer(kGangQuestion, "N"));
  ASSERT_TRUE(run_.Finish());

  const auto sent = Messages();
  ASSERT_EQ(sent.size(), 1u);
  const db::Message& m = sent[0].second;
  // The stored name is the player's own spelling, not the "bob" that was typed.
  EXPECT_EQ(m.recipient, "BOB");
  EXPECT_EQ(m.sender, "ALICE");
  EXPECT_EQ(m.date, "Jan 05/96");
  EXPECT_EQ(m.lines[0], "hello bob");
  EXPECT_EQ(m.lines[1], "line two");
  EXPECT_EQ(m.lines[7], "");
  EXPECT_TRUE(db::ReadMailFlag(2)->raised);
  // The module hands the node file back as it found it.
  EXPECT_EQ(FileText(db::gamePath(db::NodeFileName(1))), nodeFile_);
}

TEST_F(SendMessage, AnUnknownNameSaysSoShowsThePlayersAndAsksAgain) {
  const std::string notThere = "          This player doesn't exist.        ";
  // A name nobody has, and the two free-record markers, which name nobody.
  for (const char* name : {"nobody", "UNUSED", "zzzzzz"}) {
    ASSERT_TRUE(run_.Answer(kWho, std::string(name) + "\r")) << name;
    ASSERT_TRUE(run_.Await(notThere)) << name;
    EXPECT_EQ(run_.screen().findRow(notThere), 19);
    const int col = static_cast<int>(run_.screen().rowText(19).find("This")) + 1;
    EXPECT_EQ(run_.screen().fg(19, col), LightGreen);
    EXPECT_EQ(run_.screen().bg(19, col), Red);
    ASSERT_TRUE(run_.Answer(notThere, " "));
    ASSERT_TRUE(run_.Await(" List of All Players in the Game "));
    EXPECT_TRUE(run_.screen().contains("DAVE"));
    ASSERT_TRUE(run_.Answer("The blue name is a leader. Press any key to continue.", " "));
  }
  // The word that leaves the prompt is accepted in mixed case, and no message has been written on
  // the way.
  ASSERT_TRUE(run_.Answer(kWho, "QuIt\r"));
  ASSERT_TRUE(run_.Finish());
  EXPECT_TRUE(Messages().empty());
}

TEST_F(SendMessage, AnEmptyNameListsThePlayersThenShowsThePlaceAndAsksAgain) {
  std::filesystem::copy_file(std::string(VARNO_SOURCE_DIR) + "/data/1.dat", db::gamePath("1.dat"));
  ASSERT_TRUE(run_.Answer(kWho, "\r"));
  ASSERT_TRUE(run_.Await(" List of All Players in the Game "));
  // Drops the output gathered so far, so the search below sees only what is drawn after the player
  // list is dismissed.
  run_.screen().takeNew();
  ASSERT_TRUE(run_.Answer("The blue name is a leader. Press any key to continue.", " "));
  ASSERT_TRUE(run_.Await(kWho));
  EXPECT_NE(run_.screen().takeNew().find("A STREET IN VARNO"), std::string::npos);
  ASSERT_TRUE(run_.Answer(kWho, "quit\r"));
  ASSERT_TRUE(run_.Finish());
  EXPECT_TRUE(Messages().empty());
}

// CARL is both the addressee and a member of the gang and must still get one copy. ALICE as the
// sender and DAVE in the other gang get none, which leaves BOB, CARL and EVE with one each.
TEST_F(SendMessage, TheGangCopyReachesEveryOtherMemberOnce) {
  Address("carl", "to the roses\r\r\r\r\r\r\r\r");
  ASSERT_TRUE(run_.Answer(kEditorKeys, "S"));
  ASSERT_TRUE(run_.Answer(kGangQuestion, "x"));  // not an answer: asked again
  ASSERT_TRUE(run_.Answer(kGangQuestion, "y"));
  ASSERT_TRUE(run_.Finish());
  std::map<std::string, int> copies;
  for (const auto& [n, m] : Messages()) {
    ++copies[m.recipient];
    EXPECT_EQ(m.sender, "ALICE");
    EXPECT_EQ(m.lines[0], "to the roses");
  }
  EXPECT_EQ(copies, (std::map<std::string, int>{{"BOB", 1}, {"CARL", 1}, {"EVE", 1}}));
}

TEST_F(SendMessage, EditorKeysOtherThanAbortSendAndALineAreIgnored) {
  Address("bob", "one\rtwo\rthree\rfour\rfive\rsix\rseven\reight\r");
  ASSERT_TRUE(run_.Await(kEditorKeys));
  const std::string before = run_.screen().screenText();
  // 9 and 0 lie just outside the range 1 to 8. The whole screen is compared, so even a stray echo
  // of an ignored key would fail.
  for (const char* key : {"9", "0", "x", "\r"}) {
    ASSERT_TRUE(run_.Answer(kEditorKeys, key)) << key;
    ASSERT_TRUE(run_.Await(kEditorKeys)) << key;
    EXPECT_EQ(run_.screen().screenText(), before) << "after " << key;
  }
  EXPECT_TRUE(Messages().empty());
  ASSERT_TRUE(run_.Answer(kEditorKeys, "3"));
  ASSERT_TRUE(run_.Await(kEditorKeys));  // now typing line 3 again
  EXPECT_EQ(run_.screen().textAt(13, 5, 69), std::string(69, ' '));
  EXPECT_EQ(run_.screen().textAt(12, 5, 3), "two");
  run_.Type("THREE AGAIN\r");
  ASSERT_TRUE(run_.Await("THREE AGAIN"));
  ASSERT_TRUE(run_.Answer(kEditorKeys, "s"));
  ASSERT_TRUE(run_.Answer(kGangQuestion, "n"));
  ASSERT_TRUE(run_.Finish());
  const auto sent = Messages();
  ASSERT_EQ(sent.size(), 1u);
  const MessageLines want{"one", "two", "THREE AGAIN", "four", "five", "six", "seven", "eight"};
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(sent[0].second.lines[i], want[i]) << i;
}

// Abort ends the module without the gang question, and BOB's flag stays as lowered as SetUp left
// it.
TEST_F(SendMessage, AbortSendsNothing) {
  Address("bob", "never sent\r\r\r\r\r\r\r\r");
  ASSERT_TRUE(run_.Answer(kEditorKeys, "a"));
  ASSERT_TRUE(run_.Finish());
  EXPECT_TRUE(Messages().empty());
  EXPECT_FALSE(db::ReadMailFlag(2)->raised);
}

TEST_F(SendMessage, ALineOfSeventyCharactersMovesOnByItself) {
  const std::string full(70, 'x');
  Address("bob", full + "next line\r\r\r\r\r\r\r");
  ASSERT_TRUE(run_.Answer(kEditorKeys, "S"));
  ASSERT_TRUE(run_.Answer(kGangQuestion, "N"));
  ASSERT_TRUE(run_.Finish());
  const auto sent = Messages();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].second.lines[0], full);
  EXPECT_EQ(sent[0].second.lines[1], "next line");
}

}  // namespace
}  // namespace varno::game
