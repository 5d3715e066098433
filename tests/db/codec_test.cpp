// The field codec and the record layouts.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>

#include "db/db.h"

namespace varno::db {

// A layout made for the codec's tests: number fields across the 64th byte,
// one wider than nine digits, and a length no multiple of sixteen.
struct OddNumbers {
  std::string label;
  int small = 0;
  float across = 0;
  int wide = 0;
  float last = 0;
};
template <>
struct RecordLayout<OddNumbers> {
  static constexpr std::string_view kFile = "odd.tst";
  static constexpr int kLength = 99;
  static constexpr std::array<Field<OddNumbers>, 5> fields{{
      {"label", 0, 60, &OddNumbers::label},
      {"small", 60, 2, &OddNumbers::small},
      {"across", 62, 7, &OddNumbers::across},
      {"wide", 69, 12, &OddNumbers::wide},
      {"last", 81, 18, &OddNumbers::last},
  }};
  static int count() { return 1; }
};
static_assert(fieldsTile(RecordLayout<OddNumbers>::fields, 99));

namespace {

// Fields are reached by name (fieldNamed), so every name of a layout must be
// its own, and each must lead to the field declared under it.
template <class R>
constexpr bool namesUnique() {
  // Compares each pair once, the inner index starting past the outer so that a field never meets
  // itself. Being constexpr, it lets a duplicate name stop the build instead of a test run.
  const auto& fields = RecordLayout<R>::fields;
  for (std::size_t i = 0; i < fields.size(); ++i)
    for (std::size_t j = i + 1; j < fields.size(); ++j)
      if (fields[i].name == fields[j].name) return false;
  return true;
}
static_assert(namesUnique<Player>() && namesUnique<IndexRecord>() && namesUnique<AliasRecord>() &&
              namesUnique<LocationRecord>() && namesUnique<WeaponRecord>() && namesUnique<Message>() &&
              namesUnique<LockerRecord>() && namesUnique<HoldingRecord>() && namesUnique<ContractRecord>() &&
              namesUnique<DailyCounters>());
// The name takes 36 bytes, the leader flag 1, location 2 and gang size 2, which puts the gang name
// at 41.
static_assert(fieldNamed<Player>("GangName").offset == 41 && fieldNamed<Player>("GangName").width == 40);
static_assert(fieldNamed<Player>("OffenceLevel").offset == 136);
static_assert(fieldNamed<HoldingRecord>("recipient").offset == 39);
static_assert(fieldNamed<DailyCounters>("playingNow").offset == 5);
// Field names count the message lines from 1, the array index from 0.
static_assert(fieldNamed<Message>("line8").line == 7);

// Blanks are skipped even between digits, so "1 2" reads as 12. Reading stops at the first
// character that cannot continue the number, and text with no number in front gives 0. An exponent
// mark without digits is ignored, as in "2e".
TEST(Codec, NumericPrefixReading) {
  struct Case {
    std::string_view text;
    double value;
  } cases[] = {
      {"1200   ", 1200},  {" 17", 17},      {"", 0},          {"   ", 0},       {"abc", 0},
      {"-3  ", -3},       {"12abc", 12},    {"1 2", 12},      {"1234.5 ", 1234.5}, {"1E+07", 1e7},
      {"2e", 2},          {"-", 0},         {".5", 0.5},      {"+4", 4},        {"9\r", 9},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(readNumber(c.text), c.value) << "'" << c.text << "'";
  EXPECT_EQ(readInteger("2.5"), 2);  // halves to even
  EXPECT_EQ(readInteger("3.5"), 4);
  // Too large for an int, so the result stops at the largest one instead of wrapping round.
  EXPECT_EQ(readInteger("99999999999999"), 2147483647);
}

// The quick readings of plain digits and plain decimals give, bit for bit,
// what the full reading gives, for the usual texts and their near misses.
TEST(Codec, QuickReadingsAgreeWithTheFullOne) {
  const std::string_view cases[] = {"-0",     "-.",     "-.5",   ".",     "5.",    "1234.5 ", " - 5", "5-",
                                    "1.2.3",  "--1",    "0.1",   "-0.0",  "12 .5", "123456789012345",
                                    "1234567890123456", "0.000000000000001", "99999.99", "3.4028235e38"};
  for (std::string_view t : cases)
    EXPECT_EQ(std::bit_cast<std::uint64_t>(readNumber(t)), std::bit_cast<std::uint64_t>(detail::readNumberInFull(t)))
        << "'" << t << "'";
  static constexpr std::string_view alphabet = "0123456789012345678901234567890123456789    ..--+eE\t/:A";
  std::mt19937 random(7);
  for (int round = 0; round < 200000; ++round) {
    std::string text(1 + random() % 18, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    ASSERT_EQ(std::bit_cast<std::uint64_t>(readNumber(text)),
              std::bit_cast<std::uint64_t>(detail::readNumberInFull(text)))
        << "'" << text << "'";
  }
}

// Cutting 1000 to three places would store 100; the nearest value that fits, 999, is stored
// instead. A minus sign uses up a place, so -50 in two places becomes -9, and -5 in one place has
// no room for a digit and becomes 0.
TEST(Codec, NumbersAreClampedNeverCut) {
  struct Case {
    long long value;
    int width;
    std::string_view text;
  } cases[] = {
      {1200, 7, "1200"}, {-3, 2, "-3"}, {1000, 3, "999"}, {12345678, 7, "9999999"},
      {-50, 2, "-9"},    {-5, 1, "0"},  {10, 1, "9"},     {0, 1, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(integerText(c.value, c.width), c.text) << c.value << "/" << c.width;
}

// Decimals give way before the whole part does: 1234.5678 is rounded to 1234.57 to fill seven
// places. Only a whole part that cannot fit turns into nines, one fewer when a sign is needed.
// 999999.94 rounds up to 1000000, which still fits, and negative zero loses its sign.
TEST(Codec, RealsAreShortestDecimalWithinTheField) {
  struct Case {
    float value;
    std::string_view text;
  } cases[] = {
      {1200.0f, "1200"}, {0.5f, "0.5"},        {1000000.0f, "1000000"}, {12345678.0f, "9999999"},
      {1234.5678f, "1234.57"}, {-0.0f, "0"},   {-25.25f, "-25.25"},     {-12345678.0f, "-999999"},
      {999999.94f, "1000000"}, {0.1f, "0.1"},
  };
  for (const auto& c : cases) EXPECT_EQ(realText(c.value, 7), c.text) << c.value;
  // Without a width the text is still the short 0.1, not the longer expansion of the nearest
  // float.
  EXPECT_EQ(realText(0.1f), "0.1");
}

// Each rule of the name comparison on the cases that tell the rules apart.
TEST(Codec, NameMatchRules) {
  using enum NameMatch;
  // The X is the 37th character, past the 36 that count, so this must still match BOB.
  const std::string longWanted = "bob" + std::string(33, ' ') + "X";
  // Trailing blanks are ignored under each rule. Exact keeps case; UpperCased raises only the
  // wanted name, so a field stored as "bob" cannot match; AnyCase raises both. UpperCasedTrimmed
  // also drops leading blanks and refuses a match between two blank names.
  struct Case {
    std::string_view field, wanted;
    NameMatch match;
    bool same;
  } cases[] = {
      {"BOB", "BOB   ", Exact, true},
      {"BOB", "bob", Exact, false},
      {"BOB", " BOB", Exact, false},
      {"bob", "bob", Exact, true},
      {std::string_view("A123456789012345678901234567890123456X"), "A12345678901234567890123456789012345",
       Exact, true},
      {"BOB", "bob", UpperCased, true},
      {"bob", "bob", UpperCased, false},
      {"BOB", "bob ", UpperCased, true},
      {"BOB", " bob", UpperCased, false},
      {"bob", "BOB", AnyCase, true},
      {"Bob Smith", "bOB sMITH  ", AnyCase, true},
      {"Bob Smith", "Bob Smiths", AnyCase, false},
      {"Bob", " Bob", AnyCase, false},
      // Only the first 36 characters count, and every one of them does.
      {std::string_view("a23456789012345678901234567890123456xyz"), "A23456789012345678901234567890123456", AnyCase,
       true},
      {std::string_view("a2345678901234567890123456789012345x"), "A23456789012345678901234567890123456", AnyCase,
       false},
      {"BOB", longWanted, UpperCased, true},
      // Only a to z change case: other bytes are compared as they are.
      {"[BOB]", "{bob}", AnyCase, false},
      {"\xe4" "BOB", "\xc4" "bob", AnyCase, false},
      {"  THE KID", "the kid  ", UpperCasedTrimmed, true},
      {"the kid", "THE KID", UpperCasedTrimmed, false},
      {"KID", "THE KID", UpperCasedTrimmed, false},
      {"", "", UpperCasedTrimmed, false},
      {"   ", "  ", UpperCasedTrimmed, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NamesMatch(c.field, c.wanted, c.match), c.same)
        << "'" << c.field << "' / '" << c.wanted << "' rule " << static_cast<int>(c.match);
}

TEST(Codec, NamesAndMarkers) {
  EXPECT_EQ(padded("BOB", 6), "BOB   ");
  // Padding also cuts: the result has exactly the width asked for.
  EXPECT_EQ(padded("LONGNAME", 4), "LONG");
  EXPECT_TRUE(sameName("BOB", "BOB" + std::string(33, ' ')));
  EXPECT_FALSE(sameName("BOB", "bob"));
  EXPECT_FALSE(sameName("BOB", " BOB"));
  // The never-used marker is recognised by its first six characters, whatever follows; five are
  // not enough.
  EXPECT_TRUE(isNeverUsed("zzzzzzANYTHING"));
  EXPECT_FALSE(isNeverUsed("zzzzz"));
  EXPECT_TRUE(isFreed("unused   "));
  // The marker is compared with its case, so a name in capitals is not taken for a freed record.
  EXPECT_FALSE(isFreeMarker("UNUSED"));
  EXPECT_EQ(UpperCase("Mr. x9"), "MR. X9");
}

TEST(Codec, PlayerRecordIsByteForByte) {
  Player p;
  p.PlayerName = "BIG AL";
  p.LeaderFlag = 1;
  p.Location = 6;
  p.GangSize = 3;
  p.GangName = "The Sharks";
  p.Weapon = 8;
  p.Bullets = 1000;  // over the cap: clamped
  p.Whores = 12;
  p.Condition = 2;
  p.Cash = 1234.5f;
  p.Points = 20000000;
  p.LastPlayed = "Jan 05/96";
  p.Payoff = 99999;
  p.JailDays = 3;
  p.Drugs = 50;
  p.OffenceLevel = 3;
  const std::string raw = encode(p);
  // The checks below walk through the record from front to back. Numbers stand at the left of
  // their fields with blanks after them, and neighbouring fields have no separator.
  ASSERT_EQ(raw.size(), 165u);
  EXPECT_EQ(raw.substr(0, 36), padded("BIG AL"));
  // Leader flag 1, location 6 with a blank, gang size 3 with a blank.
  EXPECT_EQ(raw.substr(36, 5), "16 3 ");
  EXPECT_EQ(raw.substr(41, 40), padded("The Sharks", 40));
  EXPECT_EQ(raw.substr(81, 7), "8 99912");
  EXPECT_EQ(raw.substr(88, 10), "20  0  0  ");
  EXPECT_EQ(raw.substr(98, 14), "1234.5 9999999");
  EXPECT_EQ(raw.substr(112, 9), "Jan 05/96");
  // Fields never set above are written as 0, not left blank. The last digit is the offence level
  // at offset 136.
  EXPECT_EQ(raw.substr(121, 16), "0099999" "3   0" "50 3");
  // The record is filled with blanks up to its length: 137 + 28 = 165.
  EXPECT_EQ(raw.substr(137), std::string(28, ' '));

  const Player back = decode<Player>(raw);
  EXPECT_EQ(back.PlayerName, "BIG AL");
  EXPECT_EQ(back.Bullets, 999);
  EXPECT_FLOAT_EQ(back.Cash, 1234.5f);
  EXPECT_FLOAT_EQ(back.Points, 9999999.0f);
  EXPECT_EQ(back.OffenceLevel, 3);
  // Clamping loses data once at most: a record that has been through the codec encodes to the same
  // bytes again.
  EXPECT_EQ(encode(back), encode(decode<Player>(encode(back))));
}

TEST(Codec, ShortOrGarbageRecordsDecodeSafely) {
  const Player shortOne = decode<Player>("ABC");
  EXPECT_EQ(shortOne.PlayerName, "ABC");
  EXPECT_EQ(shortOne.Cash, 0);
  std::string garbage(165, '\xff');
  // Offset 98 is where the cash begins. The 7 is read and the bytes after it end the number, while
  // fields holding nothing but garbage read as 0.
  garbage[98] = '7';
  const Player g = decode<Player>(garbage);
  EXPECT_FLOAT_EQ(g.Cash, 7);
  EXPECT_EQ(g.Bullets, 0);
  EXPECT_EQ(encode(g).size(), 165u);
}

// A record decoded whole, decoded in some fields or cut short within a
// field gives every number field what the general reading of its text gives,
// whatever the text: the decoder's quick reading of the usual digits must
// never give another value.
TEST(Codec, NumberFieldsReadAsTheirTextReads) {
  const std::string_view texts[] = {"1",   "12",     "123",     "9999999", "0000000", "00012", " 12",  "1 2",
                                    "12\t", "\t5",   "-5",      "+3",      "1.5",     "2.5",   "3.5",   "",
                                    "abc", "1e2",    "12a",     "\xff",    "7 ",      "  ",    "4\r",   ".5",
                                    "55555", "1234567", "99 9", "0.0001"};
  for (const Field<Player>& f : RecordLayout<Player>::fields) {
    if (f.kind() != FieldKind::Integer && f.kind() != FieldKind::Real) continue;
    for (std::string_view t : texts) {
      const std::string text = padded(t, f.width);
      std::string whole = encode(decode<Player>(""));
      whole.replace(static_cast<std::size_t>(f.offset), text.size(), text);
      // Cut inside the field: what a short record leaves of it.
      const std::string cut =
          whole.substr(0, static_cast<std::size_t>(f.offset) + std::min<std::size_t>(t.size(), text.size()));
      for (const std::string& rec : {whole, cut}) {
        const std::string_view shown = fieldText(rec, f);
        const Player all = decode<Player>(rec);
        Player some;
        some.Cash = -1;
        decodeInto(some, rec, FieldSet<Player>{"Location", "Bullets", "Cash", "Payoff", "JailDays", "LeaderFlag"});
        if (f.kind() == FieldKind::Integer) {
          const int want = static_cast<int>(readInteger(shown));
          EXPECT_EQ(all.*std::get<2>(f.member), want) << f.name << " '" << shown << "'";
          if (f.name == "Location" || f.name == "Bullets" || f.name == "Payoff" || f.name == "JailDays" ||
              f.name == "LeaderFlag") {
            EXPECT_EQ(some.*std::get<2>(f.member), want) << f.name << " '" << shown << "'";
          }
        } else {
          const float want = static_cast<float>(readNumber(shown));
          EXPECT_EQ(all.*std::get<3>(f.member), want) << f.name << " '" << shown << "'";
          if (f.name == "Cash") {
            EXPECT_EQ(some.Cash, want) << "'" << shown << "'";
          }
        }
      }
    }
  }
}

// Whole records of random field texts: every number field decodes to what
// the general reading of its own text gives (reals compared bit for bit, so
// -0 is not 0), whatever its neighbours hold, and every name to its text. The texts are mostly the
// codec's usual shapes, digits and blanks, and their near misses.
template <class R>
void checkRandomRecords(std::mt19937& random, int rounds) {
  static constexpr std::string_view alphabet = "0123456789      .-+Ee\t/:A\xff\r";
  using L = RecordLayout<R>;
  // Decoded into again, as a scan does, beside a record decoded afresh.
  R kept{};
  for (int round = 0; round < rounds; ++round) {
    std::string rec = blankRecord<R>();
    for (const Field<R>& f : L::fields) {
      const auto w = static_cast<std::size_t>(f.width);
      const int shape = static_cast<int>(random() % 5);
      std::string text(w, ' ');
      if (shape == 3) {
        // A decimal as a real is written, its sign and point in place or not.
        const std::string number = (random() % 3 ? "" : "-") + std::to_string(random() % 100000) +
                                   (random() % 2 ? "." + std::to_string(random() % 1000) : "");
        text.replace(0, std::min(w, number.size()), number, 0, w);
      } else if (shape == 0) {
        // Digits from the first byte, then blanks.
        const std::size_t digits = random() % (w + 1);
        for (std::size_t i = 0; i < digits; ++i) text[i] = static_cast<char>('0' + random() % 10);
      } else if (shape == 1) {
        // Digits and blanks anywhere.
        for (char& c : text) c = random() % 2 ? static_cast<char>('0' + random() % 10) : (random() % 8 ? ' ' : '\t');
      } else {
        for (char& c : text) c = alphabet[random() % alphabet.size()];
      }
      rec.replace(static_cast<std::size_t>(f.offset), w, text);
    }
    decodeWhole(kept, rec);
    for (const R& got : {decode<R>(rec), kept}) {
      for (const Field<R>& f : L::fields) {
        const std::string_view text = fieldText(rec, f);
        if (f.kind() == FieldKind::Integer) {
          ASSERT_EQ(got.*std::get<2>(f.member), static_cast<int>(readInteger(text))) << f.name << " '" << text << "'";
        } else if (f.kind() == FieldKind::Real) {
          ASSERT_EQ(std::bit_cast<std::uint32_t>(got.*std::get<3>(f.member)),
                    std::bit_cast<std::uint32_t>(static_cast<float>(readNumber(text))))
              << f.name << " '" << text << "'";
        } else if (f.kind() == FieldKind::Text && !f.lines) {
          ASSERT_EQ(got.*std::get<1>(f.member), TrimmedRight(text)) << f.name;
        }
      }
    }
  }
}

TEST(Codec, RandomRecordsReadAsTheirFieldTextsRead) {
  std::mt19937 random(20250102);
  checkRandomRecords<Player>(random, 20000);
  checkRandomRecords<OddNumbers>(random, 20000);
  checkRandomRecords<IndexRecord>(random, 5000);
  checkRandomRecords<ContractRecord>(random, 5000);
  checkRandomRecords<LockerRecord>(random, 5000);
  checkRandomRecords<HoldingRecord>(random, 5000);
  checkRandomRecords<Message>(random, 2000);
  checkRandomRecords<DailyCounters>(random, 2000);
}

TEST(Codec, MessageLinesHaveTheirOwnFields) {
  Message m;
  m.status = 1;
  m.recipient = "BOB";
  m.sender = "A friendly tipster";
  m.date = "Jan 05/96";
  m.lines[0] = "first";
  m.lines[7] = std::string(80, 'x');  // cut at 70
  const std::string raw = encode(m);
  // Status 1, recipient 36, sender 36 and date 9 make 82 bytes; eight lines of 70 bring the total
  // to 642.
  ASSERT_EQ(raw.size(), 642u);
  EXPECT_EQ(raw[0], '1');
  EXPECT_EQ(raw.substr(37, 18), "A friendly tipster");
  EXPECT_EQ(raw.substr(82, 5), "first");
  // The last line starts at 82 + 7 * 70 = 572 and runs to the end of the record.
  EXPECT_EQ(raw.substr(572), std::string(70, 'x'));
  const Message back = decode<Message>(raw);
  EXPECT_EQ(back.lines[0], "first");
  EXPECT_EQ(back.lines[7], std::string(70, 'x'));
  EXPECT_EQ(back.lines[3], "");
}

TEST(Codec, OtherLayoutsEncodeAtTheirOffsets) {
  ContractRecord c{"TARGET", "Antonio", 10, 2, 5, 1, 1500, 500, 1};
  const std::string rc = encode(c);
  ASSERT_EQ(rc.size(), 87u);
  EXPECT_EQ(rc.substr(72), "1020511500500 1");
  LockerRecord l{"OWNER", 12, "007", 5, 100, 25000.25f, 7};  // one decimal too many
  const std::string rl = encode(l);
  ASSERT_EQ(rl.size(), 56u);
  EXPECT_EQ(rl.substr(36), "12 007510025000.27  ");
  // The combination is text: leading zeros stay, a short one is blank-padded.
  EXPECT_EQ(decode<LockerRecord>(rl).combination, "007");
  l.combination = "7";
  EXPECT_EQ(encode(l).substr(39, 3), "7  ");
  HoldingRecord h{"GIVER", 3, "TAKER", 4, 3, 2.5f, 1234567};  // the price overflows its six places
  const std::string rh = encode(h);
  EXPECT_EQ(rh.substr(78), "32.5    999999");
  EXPECT_FLOAT_EQ(decode<HoldingRecord>(rh).amount, 2.5f);
  EXPECT_EQ(encode(DailyCounters{1, 2, 3, 4, 5, 1}), "123451");
  EXPECT_EQ(encode(DailyCounters{12, 0, 0, 0, 0, 0}), "900000");
}

// The contract's day is two digits, whatever day it is; what the field
// cannot hold is clamped, and a day written by hand as "5 " still reads.
TEST(Codec, TheContractDayIsWrittenInTwoDigits) {
  const struct {
    int day;
    std::string text;
    int readBack;
  } cases[] = {{1, "01", 1}, {9, "09", 9}, {10, "10", 10}, {31, "31", 31}, {0, "00", 0}, {123, "99", 99},
               {-3, "00", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.day);
    const std::string raw = encode(ContractRecord{.target = "T", .hirer = "H", .hitman = 3, .day = c.day});
    ASSERT_EQ(raw.size(), 87u);
    EXPECT_EQ(raw.substr(75, 2), c.text);
    EXPECT_EQ(raw.substr(72, 3), "3 0") << "the fields beside it keep their form";
    EXPECT_EQ(decode<ContractRecord>(raw).day, c.readBack);
  }
  std::string legacy = encode(ContractRecord{.target = "T", .hirer = "H", .hitman = 3, .day = 12});
  legacy.replace(75, 2, "5 ");
  EXPECT_EQ(decode<ContractRecord>(legacy).day, 5);
}

TEST(Codec, DateText) {
  EXPECT_EQ(dateText(LocalTime{1996, 1, 5}), "Jan 05/96");
  EXPECT_EQ(dateText(LocalTime{2003, 12, 31}), "Dec 31/03");
  EXPECT_EQ(dateMonth("Feb 14/97"), "Feb");
  EXPECT_EQ(dateDay("Feb 14/97"), 14);
  // Text too short to hold a day gives 0 rather than an error.
  EXPECT_EQ(dateDay("0"), 0);
}

}  // namespace
}  // namespace varno::db
