// The street: a dark street where drugs are sold to whores, wine is taken
// from bums and cars are trashed, and where a paid bail puts a prisoner.
#include <optional>
#include <string>

#include "conflict/conflict.h"
#include "game/ui.h"
#include "locations/frame.h"
#include "locations/locations.h"

namespace varno::locations {

namespace {

constexpr int kStreet = 1;

class StreetVisit {
 public:
  explicit StreetVisit(Visit& visit) : visit_(visit) {}

  After run() {
    return RunVisit(visit_, "street", [this] { draw(); },
                    [this](const std::string& key) { return onKey(key); });
  }

 private:
  void draw() {
    picture_.draw();
    visit_.showPanel();
    DrawActions({.lines = {kReadMail, "{S{end some mail", "{L{ook around", "{G{rab wine from a bum",
                           "{V{andalize something", "{F{ight with someone", "{D{rug selling to a whore",
                           "{T{ransfer goods to someone", "{M{ain menu", "{Q{uit the game"}});
  }

  std::optional<Then> onKey(const std::string& key) {
    if (key == "F") return fight();
    return std::nullopt;
  }

  Then fight() {
    if (!visit_.mayFightAt(kStreet)) {
      game::Notice({"You aren't allowed to fight", "anymore today on the street."});
      return Then::Redraw;
    }
    visit_.writeNodeFile();
    conflict::Fight(visit_, [this] { draw(); });
    visit_.setPlace("street");
    visit_.reload();
    return Then::Redraw;
  }

  Visit& visit_;
  Picture picture_{kStreet};
};

}  // namespace

After Street(Visit& visit) { return StreetVisit(visit).run(); }

}  // namespace varno::locations
