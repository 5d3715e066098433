// Mail between nodes: real processes on one game directory storing messages
// at the same moment, raising another node's flag, and a message arriving
// while the recipient reads his mail.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <vector>

#include "db/db.h"
#include "game/mail.h"
#include "mail_fixture.h"
#include "support/records.h"

namespace varno::game {
namespace {

using test::DoorRun;
using test::GameDir;
using test::makePlayer;
using test::putPlayer;
using test::Unread;

// Another node: a child process forked at once (before the test starts any
// thread) that waits for Go(), runs `body` and exits 0, or 1 if it threw.
class OtherNode {
 public:
  explicit OtherNode(std::function<void()> body) {
    int p[2];
    if (pipe(p) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      ::close(p[1]);
      char go;
      int code = 1;
      if (::read(p[0], &go, 1) == 1) {
        try {
          body();
          code = 0;
        } catch (...) {
        }
      }
      _exit(code);
    }
    ::close(p[0]);
    go_ = p[1];
  }
  ~OtherNode() {
    if (go_ >= 0) ::close(go_);  // a child never told to go ends at once
    (void)Wait();
  }
  OtherNode(const OtherNode&) = delete;
  OtherNode& operator=(const OtherNode&) = delete;

  void Go() {
    (void)::write(go_, "g", 1);
    ::close(go_);
    go_ = -1;
  }
  // The child's exit code (-1 if it did not exit normally).
  int Wait() {
    if (pid_ <= 0) return exitCode_;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exitCode_;
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
  int exitCode_ = -1;
};

MessageLines Text(std::string first) {
  MessageLines lines;
  lines[0] = std::move(first);
  return lines;
}

TEST(MailNodes, NodesStoringAtOnceNeverShareARecordAndLoseNothingWhileOneIsFree) {
  constexpr int kNodes = 8, kEach = 25;  // 200 messages for 40 players' 200 records
  GameDir dir(40);
  test::WriteMailFile(5, db::padded("TARGET"), "0");
  std::vector<std::unique_ptr<OtherNode>> nodes;
  for (int k = 0; k < kNodes; ++k)
    nodes.push_back(std::make_unique<OtherNode>([k] {
      for (int i = 0; i < kEach; ++i)
        if (!SendGameMessage("TARGET", "NODE " + std::to_string(k), Text(std::to_string(i)),
                             "Jan 05/96"))
          throw std::runtime_error("lost while records were free");
    }));
  for (auto& n : nodes) n->Go();
  for (auto& n : nodes) EXPECT_EQ(n->Wait(), 0);

  const auto stored = Unread();
  ASSERT_EQ(stored.size(), static_cast<size_t>(kNodes * kEach));
  std::set<std::string> distinct;
  for (const auto& [n, m] : stored) distinct.insert(m.sender + "/" + m.lines[0]);
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kNodes * kEach));

  // Every record is unread now: the next message is lost without a word,
  // the recipient's flag is raised all the same.
  test::ClearMailFlag(5);
  EXPECT_FALSE(SendGameMessage("TARGET", "LATE", Text("lost"), "Jan 05/96"));
  EXPECT_EQ(Unread().size(), static_cast<size_t>(kNodes * kEach));
  EXPECT_TRUE(db::ReadMailFlag(5)->raised);
}

TEST(MailNodes, ASenderOnAnotherNodeRaisesTheFirstFlagOfTheRecipient) {
  GameDir dir(10);
  test::WriteMailFile(1, db::padded("ALICE"), "0");
  test::WriteMailFile(3, db::padded("BOB"), "0");
  test::WriteMailFile(7, "BOB", "0");  // a stale second entry: only the first counts
  OtherNode sender([] { SendGameMessage("BOB", "ALICE", Text("hi"), "Jan 05/96"); });
  sender.Go();
  ASSERT_EQ(sender.Wait(), 0);
  EXPECT_FALSE(db::ReadMailFlag(1)->raised);
  EXPECT_TRUE(db::ReadMailFlag(3)->raised);
  EXPECT_FALSE(db::ReadMailFlag(7)->raised);
  EXPECT_EQ(TrimmedRight(db::ReadMailFlag(3)->playerName), "BOB");
  EXPECT_EQ(test::CountFor("BOB"), 1);
}

TEST(MailNodes, AMessageArrivingWhileTheRecipientReadsIsShownOrLeftFlagged) {
  GameDir dir(10);
  putPlayer(1, makePlayer("BOB", "G"));
  SendGameMessage("BOB", "ALICE", Text("before"), "Jan 05/96");
  // Forked before the door's threads start.
  OtherNode late([] { SendGameMessage("BOB", "CARL", Text("meanwhile"), "Jan 05/96"); });
  test::WriteMailFile(1, db::padded("BOB"), "1");

  DoorRun run;
  run.Start([] { ReadMail(db::LoadPlayer(1)); });
  ASSERT_TRUE(run.Await("before"));
  late.Go();
  ASSERT_EQ(late.Wait(), 0);
  ASSERT_TRUE(run.Answer("before", " "));
  ASSERT_TRUE(run.Await("meanwhile"));
  ASSERT_TRUE(run.Answer("meanwhile", " "));
  ASSERT_TRUE(run.Finish());
  EXPECT_EQ(test::CountFor("BOB"), 0);
  EXPECT_FALSE(db::ReadMailFlag(1)->raised);
}

}  // namespace
}  // namespace varno::game
