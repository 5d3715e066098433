// Until the telnet login exists, every telnet caller is turned away: the
// server then serves RLogin only, and a telnet connection costs no node.
#include "server/telnet_login.h"

namespace varno::server {

std::optional<TelnetCaller> TelnetLogin(int, const std::string&, const TelnetSettings&) { return std::nullopt; }

}  // namespace varno::server
