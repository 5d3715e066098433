// Mail between players: reading, the send module and the message sender.
#include "game/mail.h"

#include "door/todo.h"

namespace varno::game {

MailPlace CurrentMailPlace() { VARNO_TODO(); }
void SendGameMessage(const MailPlace&, std::string_view, std::string_view, const MessageLines&) {
  VARNO_TODO();
}
void SendGameMessage(std::string_view, std::string_view, const MessageLines&) { VARNO_TODO(); }
void ReadMail() { VARNO_TODO(); }
void SendMessageModule() { VARNO_TODO(); }

}  // namespace varno::game
