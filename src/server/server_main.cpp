// varno-server: the door game server. See README ("Running a door game
// server") and `varno-server --help`.
#include <fstream>
#include <iostream>
#include <sstream>

#include "server/options.h"
#include "server/server.h"

int main(int argc, char** argv) {
  using namespace varno::server;
  std::string error;
  const auto options = ParseServerOptions(
      std::vector<std::string>(argv + 1, argv + argc),
      [](const std::string& path) -> std::optional<std::string> {
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
      },
      error);
  if (!options) {
    std::cerr << "varno-server: " << error << "\n" << kServerUsage;
    return 2;
  }
  if (options->help) {
    std::cout << kServerUsage;
    return 0;
  }
  return RunServer(*options);
}
