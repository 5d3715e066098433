// boards.cfg: the boards whose callers the server lets in over RLogin, one
// line each, "TAG KEY" ('#' after a blank starts a comment). The key is a shared secret the board's sysop enters
// on his side; the file is refused when others may read or write it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varno::server {

inline constexpr size_t kMaxTagLength = 8;
inline constexpr size_t kMaxKeyLength = 128;

struct Board {
  std::string tag;
  // The key is kept only as its hash, so every comparison takes the same
  // time whatever the keys' lengths.
  std::array<unsigned char, 32> keyHash{};
};

class Boards {
 public:
  // Parses the file's text; nothing, with the reason (and line) in `error`,
  // when a line is not "TAG KEY" or a tag or key comes twice.
  [[nodiscard]] static std::optional<Boards> Parse(std::string_view text, std::string& error);
  // Reads the file, refusing one that others than its owner may read or
  // write (as sshd refuses such a private key).
  [[nodiscard]] static std::optional<Boards> Load(const std::string& path, std::string& error);

  // The tag of the board with this key. Every board's key is compared, in
  // constant time, so the time taken tells nothing of any key.
  [[nodiscard]] std::optional<std::string> TagOfKey(std::string_view key) const;
  [[nodiscard]] size_t size() const { return boards_.size(); }

 private:
  std::vector<Board> boards_;
};

// A line of a settings file without its comment and outer blanks: '#'
// begins a comment at the start of the line or after a blank, so a key may
// hold a '#'.
[[nodiscard]] std::string_view WithoutComment(std::string_view line);

// Whether a tag is 1 to 8 letters and digits.
[[nodiscard]] bool ValidTag(std::string_view tag);

}  // namespace varno::server
