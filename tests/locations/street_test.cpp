// The street as the caller plays it: the whores and their ways of dealing,
// the wine, the car, and who stands around, with the random draws scripted.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "db/db.h"
#include "location_run.h"
#include "locations/locations.h"

namespace varno::locations {
namespace {

using game::After;

// Text that stands on the street's menu. Waiting for it before a key is sent proves that the
// action before it has come back to the street.
constexpr std::string_view kStreetMenu = "Quit the game";
constexpr std::string_view kWho = "Who would you like to sell drugs to?";

// RND that nearest(RND x 10) turns into n.
double tenths(int n) { return n == 10 ? 0.999 : n / 10.0; }
// RND that starts the whore list at whore s.
double listStart(int s) { return (s - 1) / 9.0; }

// Drives the street through prompts and keys. The order within a test matters: put() writes the
// caller's record, enter() starts the visit with its three draws, the draws of an action are
// queued before its key is sent, and leave() ends the visit before the record is checked.
class StreetTest : public test::LocationRun {
 protected:
  // Starts from caller(1) and writes the whole record, so a loop that calls this for each case
  // carries no jail days, points or arrests over from the case before. The counts read with stat()
  // are kept elsewhere and do go on.
  void put(int drugs, float cash = 100, int payoff = 0) {
    db::Player p = caller(1);
    p.Drugs = drugs;
    p.Cash = cash;
    p.Payoff = payoff;
    test::putPlayer(kCaller, p);
  }
  // Enters with this many whores, bums and cops.
  void enter(int whores, int bums, int cops) { start(&Street, {tenths(whores), bums / 5.0, tenths(cops)}); }
  // Fits a visit that ends at the street's menu. After an arrest the menu does not come back, so
  // those tests call finish() directly.
  [[nodiscard]] bool leave() { return answer(kStreetMenu, "M") && finish() == After::Menu; }
  // D, whore number k of a list starting at `start`, and the grams; `then`
  // are the draws of the deal that follows.
  [[nodiscard]] bool offer(int start, const std::string& k, const std::string& name, const std::string& grams,
                           const std::vector<double>& then = {}) {
    // The draws are queued in the order the game takes them: first the one that places the list,
    // then the deal's own. All must be in the script before D is sent, since the game draws as
    // soon as it has the key.
    draws({listStart(start)});
    for (double r : then) draws({r});
    // The chain stops at the first prompt that fails to appear, so no keys go to the wrong
    // question. D is a single key, while the choice and the grams are typed lines and need the
    // return.
    return answer(kStreetMenu, "D") && answer(kWho, k + "\r") &&
           answer("How much do you want to sell to " + name + "?", grams + "\r");
  }
};

// ---- The whores ----

TEST_F(StreetTest, WhoreListStartsAtTheDrawnOneAndWraps) {
  put(10);
  enter(4, 1, 1);
  // 7/9 puts whore 8 at the head. With four whores the list runs 8, 9, 10 and then wraps to 1:
  // Traci, Sindy, Bunny, Candice.
  draws({listStart(8)});
  ASSERT_TRUE(answer(kStreetMenu, "D"));
  ASSERT_TRUE(shows(kWho));
  auto& s = run().screen();
  EXPECT_TRUE(onScreen(" Available Whores "));
  EXPECT_EQ(s.textAt(3, 41, 9), "1. Traci ");
  EXPECT_EQ(s.textAt(4, 41, 9), "2. Sindy ");
  EXPECT_EQ(s.textAt(5, 41, 9), "3. Bunny ");
  EXPECT_EQ(s.textAt(6, 41, 11), "4. Candice ");
  // With four whores out, the row below the fourth must stay blank, though ten names exist.
  EXPECT_EQ(s.textAt(7, 41, 3), "   ");
  // Just outside the list on both sides, not a number, and nothing at all: each must lead back to
  // the street, with no grams question.
  for (const char* k : {"0", "5", "x", ""}) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(answer(kWho, std::string(k) + "\r"));
    // The list is drawn anew each time D is chosen, so each round of the loop needs its own draw.
    // The last round leaves the list open for the valid choice below.
    draws({listStart(8)});
    ASSERT_TRUE(answer(kStreetMenu, "D"));
  }
  ASSERT_TRUE(answer(kWho, "4\r"));
  ASSERT_TRUE(shows("You have 10g of drugs. How much do you want to sell to Candice?")) << screen();
  ASSERT_TRUE(answer("How much do you want to sell to Candice?", "\r"));  // nothing typed: back
  ASSERT_TRUE(leave());
  EXPECT_EQ(record().Drugs, 10);
}

// The edges of the valid range, 1 to the number of whores. The list starts at 8, so choice 10 of
// ten wraps to whore 7, Misty, and choice 1 is Traci. With no whores out, even 1 is refused.
TEST_F(StreetTest, ChoicesAgainstAnEmptyOrAFullStreet) {
  struct Case {
    int whores;
    std::string choice;
    std::string asked;  // whose name the grams question shows; empty: back to the street
  } cases[] = {{0, "1", ""}, {0, "0", ""}, {10, "11", ""}, {10, "10", "Misty"}, {10, "1", "Traci"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.whores) + " whores, choice " + c.choice);
    put(10);
    enter(c.whores, 1, 1);
    draws({listStart(8)});
    ASSERT_TRUE(answer(kStreetMenu, "D"));
    ASSERT_TRUE(answer(kWho, c.choice + "\r"));
    if (!c.asked.empty()) {
      ASSERT_TRUE(answer("How much do you want to sell to " + c.asked + "?", "\r")) << screen();
    }
    ASSERT_TRUE(leave()) << screen();
    EXPECT_EQ(record().Drugs, 10);
  }
}

TEST_F(StreetTest, NoDrugsOrTooManyGramsAreRefused) {
  put(0);
  enter(10, 1, 1);
  draws({listStart(1)});
  ASSERT_TRUE(answer(kStreetMenu, "D"));
  ASSERT_TRUE(answer(kWho, "1\r"));
  // The refusal comes after a whore has been chosen, in place of the grams question, so the list
  // still takes its draw.
  ASSERT_TRUE(answer("You don't have any drugs to sell.", " ")) << screen();
  // Changes the stored record while the visit goes on. The next offer must see the 5 grams: a
  // street still working from the 0 it began with would repeat the first refusal and not reach the
  // check of 6 against 5.
  db::UpdatePlayer(kCaller, [](db::Player& p) { p.Drugs = 5; });
  ASSERT_TRUE(offer(1, "1", "Candice", "6"));
  ASSERT_TRUE(shows("Trying to sell more drugs than")) << screen();
  ASSERT_TRUE(answer("you actually have? Nice try.", " "));
  ASSERT_TRUE(leave());
  EXPECT_EQ(record().Drugs, 5);
  EXPECT_EQ(stat(db::Stat::DrugSales), 0);
}

// Each kind's branches: 10 grams and $100 held, 4 grams offered.
TEST_F(StreetTest, EachWhoreDealsHerOwnWay) {
  // One path through a deal. As each whore heads her list, the choice is "1" throughout. The
  // fields cash and drugs are what the record must hold afterwards, while sales is what the deal
  // adds to the running count. A haggler given a price of 0 or -3 takes the 4 grams, leaves the
  // $100 as it was, and still counts as a sale. An arrest costs the 4 grams offered and leaves the
  // other 6.
  struct Deal {
    std::string trace;
    int start;  // she heads the list
    std::string name;
    int cops, payoff;
    std::vector<double> draws;
    std::vector<std::pair<std::string, std::string>> talk;  // text awaited, keys typed
    float cash;
    int drugs, sales;
    bool jailed;
  } deals[] = {
      {"buyer takes",
       1,
       "Candice",
       5,
       0,
       {0.5, 0.9},
       {{"for a total of $28", "y"}, {"and get high together!", " "}},
       128,
       6,
       1,
       false},
      {"buyer turned down",
       4,
       "Chanel",
       5,
       0,
       {0.5},
       {{"Chanel offers you $7 per gram", "x"}, {"(y/n)?", "n"}},
       100,
       10,
       0,
       false},
      {"buyer among cops",
       7,
       "Misty",
       5,
       0,
       {0.0, 0.3},
       {{"Misty offers you $5 per gram", "Y"}, {"You'll be spending a day in jail!", " "}},
       100,
       6,
       0,
       true},
      {"payoff 2000, 10 cops, r 0",
       1,
       "Candice",
       10,
       2000,
       {0.25, 0.0},
       {{"(y/n)?", "y"}, {"where there's alot of cops around.", " "}},
       100,
       6,
       0,
       true},
      {"payoff 2000, 10 cops, r 1",
       1,
       "Candice",
       10,
       2000,
       {0.25, 0.1},
       {{"(y/n)?", "y"}, {"Thanks for the great drugs!", " "}},
       124,
       6,
       1,
       false},
      {"haggler at 0",
       2,
       "Barb",
       5,
       0,
       {0.5},
       {{"Your price per gram is:", "0\r"}, {"so I can rip you off again!", " "}},
       100,
       6,
       1,
       false},
      {"haggler at -3",
       9,
       "Sindy",
       5,
       0,
       {0.5},
       {{"Your price per gram is:", "-3\r"}, {"sucker!", " "}},
       100,
       6,
       1,
       false},
      {"haggler at 0, RND x 5 is 0",
       2,
       "Barb",
       5,
       0,
       {0.0, 0.5, 0.5},
       {{"Your price per gram is:", "0\r"},
        {"(y/n)?", "y"},
        {"Your price per gram is:", "0\r"},
        {"Get lost, you low-life punk.", " "}},
       100,
       10,
       0,
       false},
      {"haggler, no lower",
       2,
       "Barb",
       5,
       0,
       {0.5, 0.5},
       {{"Your price per gram is:", "3\r"},
        {"you can come down a little (y/n)?", "n"},
        {"cheaper just down the street. Bye.", " "}},
       100,
       10,
       0,
       false},
      {"haggler, higher",
       2,
       "Barb",
       5,
       0,
       {0.5, 0.5},
       {{"Your price per gram is:", "3\r"},
        {"(y/n)?", "y"},
        {"So what's your new price?", "5\r"},
        {"your price! Get a life. Bye.", " "}},
       100,
       10,
       0,
       false},
      {"haggler, same price taken",
       9,
       "Sindy",
       5,
       0,
       {0.5, 0.5, 0.6},
       {{"Your price per gram is:", "3\r"},
        {"(y/n)?", "y"},
        {"So what's your new price?", "3\r"},
        {"Here's your money, now beat it.", " "}},
       112,
       6,
       1,
       false},
      {"haggler, lower refused",
       2,
       "Barb",
       5,
       0,
       {0.5, 0.5, 0.5},
       {{"Your price per gram is:", "3\r"},
        {"(y/n)?", "y"},
        {"So what's your new price?", "2\r"},
        {"Get lost, you low-life punk.", " "}},
       100,
       10,
       0,
       false},
      {"Bambi takes them",
       3,
       "Bambi",
       5,
       0,
       {},
       {{"me your drugs. What do you say (y/n)?", "y"}, {"good with them drugs. Take me, honey!", " "}},
       100,
       6,
       1,
       false},
      {"Desire the cop",
       5,
       "Desire",
       0,
       5000,
       {},
       {{"Your price per gram is:", "100\r"}, {"a cop? Kiss your drugs goodbye.", " "}},
       100,
       6,
       0,
       true},
      {"Traci the cop",
       8,
       "Traci",
       0,
       0,
       {},
       {{"Your price per gram is:", "abc\r"}, {"1 day in jail for you.", " "}},
       100,
       6,
       0,
       true},
      {"Bunny the cop",
       10,
       "Bunny",
       0,
       0,
       {},
       {{"Your price per gram is:", "\r"}, {"Did you know that Bunny is", " "}},
       100,
       6,
       0,
       true},
      {"Legs pays",
       6,
       "Legs",
       5,
       0,
       {0.5},
       {{"Your price per gram is:", "4\r"}, {"to have to pay for this?", " "}},
       116,
       6,
       1,
       false},
      {"Legs too poor",
       6,
       "Legs",
       5,
       0,
       {0.5},
       {{"Your price per gram is:", "5\r"}, {"girl. I don't have that kind of money.", " "}},
       100,
       10,
       0,
       false},
  };
  // Running totals over the table, because the game's statistics are not reset between cases as
  // the caller's record is. By the last case they stand at 7 sales and 5 arrests.
  double sales = 0, arrests = 0;
  for (const Deal& d : deals) {
    SCOPED_TRACE(d.trace);
    put(10, 100, d.payoff);
    // All ten whores are out, so the one at the head of the list can be chosen whatever the number
    // of cops.
    enter(10, 1, d.cops);
    ASSERT_TRUE(offer(d.start, "1", d.name, "4", d.draws)) << screen();
    for (const auto& [text, keys] : d.talk) ASSERT_TRUE(answer(text, keys)) << screen();
    // A jailed caller is put out of the street as soon as he presses a key at the last message, so
    // the run ends without M.
    if (d.jailed) {
      ASSERT_EQ(finish(), After::Menu) << screen();
    } else {
      ASSERT_TRUE(leave()) << screen();
    }
    const db::Player p = record();
    EXPECT_FLOAT_EQ(p.Cash, d.cash);
    EXPECT_EQ(p.Drugs, d.drugs);
    // Location 4 is where an arrest puts the caller; 1 is the street he otherwise still stands on.
    EXPECT_EQ(p.Location, d.jailed ? 4 : 1);
    EXPECT_EQ(p.JailDays, d.jailed ? 1 : 0);
    EXPECT_EQ(p.TimesBusted, d.jailed ? 1 : 0);
    EXPECT_EQ(p.OffenceLevel, d.jailed ? 3 : 0);
    sales += d.sales;
    arrests += d.jailed ? 1 : 0;
    EXPECT_EQ(stat(db::Stat::DrugSales), sales);
    EXPECT_EQ(stat(db::Stat::Arrests), arrests);
    // Each deal must use up exactly its own draws. One left over would mean that another branch
    // was taken, and it would also be read as the number of whores in the next case.
    EXPECT_EQ(random_.remaining(), 0u);
  }
}

// Another node takes the caller's drugs while the buyer talks: no sale of
// drugs he no longer has.
TEST_F(StreetTest, DrugsGoneElsewhereDuringTheDealAreNotSold) {
  put(10);
  enter(10, 1, 0);
  ASSERT_TRUE(offer(1, "1", "Candice", "8", {0.5, 0.9}));
  ASSERT_TRUE(shows("Does she have a deal (y/n)?"));
  // The moment matters: the 8 grams have already passed the check against 10, and the sale is not
  // yet written. Any earlier, and the first check would refuse them. After the yes, 8 is measured
  // against the 3 now on file and the sale is dropped.
  db::UpdatePlayer(kCaller, [](db::Player& p) { p.Drugs = 3; });
  ASSERT_TRUE(answer("Does she have a deal (y/n)?", "y"));
  ASSERT_TRUE(answer("and get high together!", " "));
  ASSERT_TRUE(answer("you actually have? Nice try.", " ")) << screen();
  ASSERT_TRUE(leave());
  EXPECT_EQ(record().Drugs, 3);
  EXPECT_FLOAT_EQ(record().Cash, 100);
  EXPECT_EQ(stat(db::Stat::DrugSales), 0);
}

TEST_F(StreetTest, TheHagglersRivalIsNeverTheCallerNorAFreedRecord) {
  struct Case {
    bool others;
    std::vector<double> draws;  // after the two price draws
    std::string rival;
  } cases[] = {{false, {}, "Frankie."}, {true, {0.0, 0.5, 0.9}, "ROCKY."}};
  // The case without others has to come first, because nothing in the loop takes ROCKY out of
  // record 3 again. With just the caller and a freed record there is nobody to draw, so the name
  // is Frankie and no draw beyond the two prices is used.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rival);
    put(10);
    test::putPlayer(2, db::FreedPlayer());
    if (c.others) test::putPlayer(3, test::makePlayer("ROCKY", "HAWKS"));
    enter(10, 1, 1);
    std::vector<double> then{0.5, 0.5};                       // her two price draws
    then.insert(then.end(), c.draws.begin(), c.draws.end());  // 1 the caller, 2 freed, 3 Rocky
    ASSERT_TRUE(offer(2, "1", "Barb", "4", then));
    ASSERT_TRUE(answer("Your price per gram is:", "9\r"));
    ASSERT_TRUE(shows("$9 per gram???? It's cheaper from")) << screen();
    EXPECT_TRUE(onScreen("Are you out of your mind???"));
    // Reads one column more than the name and its full stop, so that padding from the stored name
    // or leftover text after it would show.
    EXPECT_EQ(run().screen().textAt(13, 22, static_cast<int>(c.rival.size()) + 1), c.rival + " ");
    ASSERT_TRUE(press(" "));
    ASSERT_TRUE(leave());
    EXPECT_EQ(record().Drugs, 10);
    EXPECT_EQ(random_.remaining(), 0u);
  }
}

// The scripted draws, with one change of the files made by "another node"
// at the moment of the n-th draw: between a scan and what follows it.
// Installed for its own lifetime.
class ChangeAtDraw final : public Random {
 public:
  // Takes the place of the script as the program's source of draws. The script is held by
  // reference and must outlive this object; `at` counts from 1, starting with the first draw after
  // construction.
  ChangeAtDraw(test::FakeRandom& script, int at, std::function<void()> change)
      : script_(script), at_(at), change_(std::move(change)) {
    setRandom(this);
  }
  // Puts the script itself back, so the next round of a loop, or the next test, does not draw
  // through an object that is gone.
  ~ChangeAtDraw() override { setRandom(&script_); }
  // A copy would put the script back when it was destroyed, while the first object was still meant
  // to be counting.
  ChangeAtDraw(const ChangeAtDraw&) = delete;
  ChangeAtDraw& operator=(const ChangeAtDraw&) = delete;
  double rnd() override {
    // The change is made before the value is handed out, so the game acts on draw n with the files
    // already altered. The equality makes it happen once: later draws go straight to the script.
    if (++draws_ == at_) change_();
    return script_.rnd();
  }
  void seedFromClock(Clock& c) override { script_.seedFromClock(c); }

 private:
  test::FakeRandom& script_;
  int at_;
  int draws_ = 0;
  std::function<void()> change_;
};

// The rival drawn is freed by another node after the scan that found him in
// use: he is drawn again like any freed record, never named "unused"; once
// every draw failed, the first other player in use now is named.
TEST_F(StreetTest, ARivalFreedAfterTheScanIsDrawnAgain) {
  // With four records on file, 0.75 gives record 3 and 0.9 gives record 4. The first case recovers
  // by drawing again. The second has no draws of its own and must come out of the search after all
  // of them hit the freed record.
  struct Case {
    std::vector<double> draws;  // the rival's draws, after the two price draws
    std::string rival;
  } cases[] = {{{0.75, 0.9}, "DUKE."}, {{}, "DUKE."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.draws.size());
    // All the records are written again in each round, since the round before has left ROCKY
    // freed.
    put(10);
    test::putPlayer(2, db::FreedPlayer());
    test::putPlayer(3, test::makePlayer("ROCKY", "HAWKS"));
    test::putPlayer(4, test::makePlayer("DUKE", "HAWKS"));
    // Whores, bums, cops, the whore list, her two prices: the seventh draw
    // is the rival's first, made after the scan.
    const ChangeAtDraw racing(random_, 7, [] { test::putPlayer(3, db::FreedPlayer()); });
    // Must come after `racing` is in place, because the three draws made on entering are part of
    // the count of seven.
    enter(10, 1, 1);
    std::vector<double> then{0.5, 0.5};
    if (c.draws.empty()) {
      random_.setFallback(0.75);  // every draw gives record 3: ROCKY, freed meanwhile
    } else {
      then.insert(then.end(), c.draws.begin(), c.draws.end());  // 3 ROCKY, freed meanwhile; 4 DUKE
    }
    ASSERT_TRUE(offer(2, "1", "Barb", "4", then));
    ASSERT_TRUE(answer("Your price per gram is:", "9\r"));
    ASSERT_TRUE(shows("$9 per gram???? It's cheaper from")) << screen();
    EXPECT_EQ(run().screen().textAt(13, 22, static_cast<int>(c.rival.size()) + 1), c.rival + " ") << screen();
    ASSERT_TRUE(press(" "));
    ASSERT_TRUE(leave());
    EXPECT_EQ(random_.remaining(), 0u);
  }
}

TEST_F(StreetTest, BambiTurnedDownTellsALeaderOtherThanTheCaller) {
  // Besides the caller there is one plain member and one leader, so a message sent to just any
  // player, or back to the caller, would be noticed.
  put(10);
  test::putPlayer(2, test::makePlayer("MEMBER", "HAWKS"));
  test::putPlayer(3, test::makePlayer("BOSS HOGG", "HAWKS", true));
  enter(10, 1, 1);
  // Leader 1 is the caller: drawn again, then leader 2.
  ASSERT_TRUE(offer(3, "1", "Bambi", "4", {0.0, 0.9}));
  ASSERT_TRUE(answer("(y/n)?", "n"));
  ASSERT_TRUE(shows("BOSS HOGG that you tried")) << screen();
  EXPECT_TRUE(onScreen("The hell with you. I'm gonna tell"));
  EXPECT_TRUE(onScreen("to kill me."));
  ASSERT_TRUE(press(" "));
  ASSERT_TRUE(leave());
  EXPECT_EQ(record().Drugs, 10);
  // Names are stored at a fixed width, so the reader has to be padded the same way to match.
  const auto mail = db::UnreadMessagesFor(db::padded("BOSS HOGG"));
  ASSERT_EQ(mail.size(), 1u);
  const db::Message& m = mail[0].second;
  EXPECT_EQ(TrimmedRight(m.sender), "A whore on the street");
  EXPECT_EQ(m.date, "Jan 05/96");
  EXPECT_EQ(TrimmedRight(m.lines[0]), "SLICK tried to kill me if I didn't");
  EXPECT_EQ(TrimmedRight(m.lines[1]), "have sex with him. I want you to kill him, ok?");
  // The letter uses two of its eight lines; the rest must be blank and not hold leftovers.
  for (size_t i = 2; i < 8; ++i) EXPECT_EQ(TrimmedRight(m.lines[i]), "");
  EXPECT_TRUE(db::UnreadMessagesFor(db::padded("SLICK")).empty());
}

// The caller is the one leader here, as MEMBER does not lead. No draws are scripted for a search,
// and the menu must return without a message that waits for a key.
TEST_F(StreetTest, BambiTurnedDownWithFewerThanTwoLeadersTellsNoOne) {
  put(10);
  test::putPlayer(2, test::makePlayer("MEMBER", "HAWKS"));
  enter(10, 1, 1);
  ASSERT_TRUE(offer(3, "1", "Bambi", "4"));
  ASSERT_TRUE(answer("(y/n)?", "n"));
  ASSERT_TRUE(leave()) << screen();
  EXPECT_FALSE(onScreen("The hell with you."));
  EXPECT_TRUE(db::UnreadMessagesFor(db::padded("SLICK")).empty());
  EXPECT_TRUE(db::UnreadMessagesFor(db::padded("MEMBER")).empty());
}

// ---- Wine, the car, Look around ----

TEST_F(StreetTest, WineOnlyWhereThereAreBumsAndOnceAVisit) {
  put(0);
  enter(1, 0, 1);
  for (int i = 0; i < 2; ++i) {  // no bums: the attempt is not used up
    ASSERT_TRUE(answer(kStreetMenu, "G"));
    ASSERT_TRUE(shows("Are you well? There aren't")) << screen();
    ASSERT_TRUE(answer("already drunk!", " "));
  }
  ASSERT_TRUE(leave());

  // The same two bums, with draws on either side of the outcome: 0.6 gets the wine and 30 points,
  // 0.5 gets a beating and no points. Both use up the attempt, so the second G is refused either
  // way.
  struct Case {
    double draw;
    std::string last;
    float points;
    int beaten;
  } cases[] = {{0.6, "drunk. You get 30 points.", 30, 0}, {0.5, "fought you off!", 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    put(0);
    enter(1, 2, 1);
    draws({c.draw});
    ASSERT_TRUE(answer(kStreetMenu, "G"));
    ASSERT_TRUE(answer(c.last, " ")) << screen();
    ASSERT_TRUE(answer(kStreetMenu, "G"));
    ASSERT_TRUE(shows("You aren't allowed steal any more")) << screen();
    ASSERT_TRUE(answer("wine today on the dark street.", " "));
    ASSERT_TRUE(leave());
    EXPECT_FLOAT_EQ(record().Points, c.points);
    EXPECT_EQ(record().TimesBeaten, c.beaten);
  }
}

TEST_F(StreetTest, ATrashedCarPaysOnceOrEndsInJail) {
  put(0, 100);
  enter(1, 1, 4);
  draws({0.5, 0.5});  // s 5 above 4 cops; parts $200
  ASSERT_TRUE(answer(kStreetMenu, "V"));
  ASSERT_TRUE(shows("the parts for $200!")) << screen();
  EXPECT_TRUE(onScreen("Alright!! You just trashed"));
  ASSERT_TRUE(press(" "));
  ASSERT_TRUE(answer(kStreetMenu, "V"));
  ASSERT_TRUE(answer("here. Find something else to do!", " ")) << screen();
  ASSERT_TRUE(leave());
  EXPECT_FLOAT_EQ(record().Points, 500);
  // $100 held and $200 for the parts, paid a single time although V was chosen twice.
  EXPECT_FLOAT_EQ(record().Cash, 300);

  put(7, 100, 2000);
  enter(1, 1, 10);
  // One draw is enough, as no parts are priced after an arrest.
  draws({0.0});  // 0 + 10 is not above 10 cops
  ASSERT_TRUE(answer(kStreetMenu, "V"));
  ASSERT_TRUE(shows("You idiot!!! You trashed someone's")) << screen();
  ASSERT_TRUE(answer("1 day in jail for that.", " "));
  ASSERT_EQ(finish(), After::Menu);
  const db::Player p = record();
  EXPECT_EQ(p.Location, 4);
  EXPECT_EQ(p.JailDays, 1);
  EXPECT_EQ(p.TimesBusted, 1);
  // Lower than the 3 that an arrest over drugs gives. The 7 grams stay with him as well, since
  // none were on offer.
  EXPECT_EQ(p.OffenceLevel, 2);
  EXPECT_EQ(p.Drugs, 7);
  EXPECT_EQ(stat(db::Stat::Arrests), 1);
}

// The three people counted are the caller himself, BUDDY and ROCKY. INDOORS is left out because he
// is at location 2, the freed record although its location fits.
TEST_F(StreetTest, LookAroundCountsPlayersInUseOnly) {
  put(0);
  test::putPlayer(2, db::FreedPlayer());  // a freed record stands "on the street"
  test::putPlayer(3, test::makePlayer("BUDDY", "OWLS"));
  test::putPlayer(4, test::makePlayer("ROCKY", "HAWKS", true));
  test::putPlayer(5, test::makePlayer("INDOORS", "HAWKS", false, 2));
  enter(3, 4, 6);
  ASSERT_TRUE(answer(kStreetMenu, "L"));
  ASSERT_TRUE(shows(" What's on the street ")) << screen();
  auto& s = run().screen();
  const std::pair<std::string, std::string> rows[] = {{"# of whores hanging around:", "3"},
                                                      {"# of people from your gang:", "2"},
                                                      {"# of people from other gangs:", "1"},
                                                      {"# of bums hanging around:", "4"},
                                                      {"# of cops around:", "6"}};
  int row = 3;
  for (const auto& [label, value] : rows) {
    EXPECT_EQ(s.textAt(row, 41, static_cast<int>(label.size())), label);
    // Two columns are read for a one-digit value, so a stray second digit would fail the test.
    EXPECT_EQ(s.textAt(row, 72, 2), value + " ");
    ++row;
  }
  EXPECT_EQ(Trimmed(s.textAt(8, 40, 37)), "");
  ASSERT_TRUE(leave());
}

TEST_F(StreetTest, AFightCalledOffComesBackToTheStreet) {
  put(0);
  enter(1, 1, 1);
  ASSERT_TRUE(answer(kStreetMenu, "F"));
  ASSERT_TRUE(answer("Which player do you want to fight?", "quit\r")) << screen();
  ASSERT_TRUE(answer(kStreetMenu, "M"));
  EXPECT_EQ(finish(), After::Menu);
  // Going back to the menu leaves the street as the place noted for this node; quitting the game,
  // as in the next test, writes QUIT there.
  EXPECT_EQ(db::ReadNodeFile()->place, "street");
}

TEST_F(StreetTest, FightFlagAtTheAllowanceRefusesTheFight) {
  put(0);
  // Set before entering, so the allowance is already used up when F is chosen. The refusal must
  // then come in place of the question about whom to fight.
  node_.fightFlags[1] = 1;
  enter(1, 1, 1);
  ASSERT_TRUE(answer(kStreetMenu, "F"));
  ASSERT_TRUE(shows("You aren't allowed to fight")) << screen();
  ASSERT_TRUE(answer("anymore today on the street.", " "));
  ASSERT_TRUE(answer(kStreetMenu, "Q"));
  EXPECT_EQ(finish(), After::Quit);
  EXPECT_EQ(db::ReadNodeFile()->place, "QUIT");
}

}  // namespace
}  // namespace varno::locations
