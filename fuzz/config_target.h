// The door's command line and configuration-file reader on arbitrary bytes,
// shared by the fuzz target and by the test that replays its corpus. Config()
// returns false when a rule that must hold for any input is broken; crashes,
// hangs and bad reads are the sanitizers' part.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/init.h"
#include "stream_targets.h"

namespace varno::fuzz {

namespace config_detail {

using door::kMaxConfigLine;

using detail::byteAt;

inline bool contains(std::string_view s, std::string_view what) {
  return s.find(what) != std::string_view::npos;
}

// The lines of a file as a reader must see them: split at LF, one CR before
// the LF or the end of the file taken off, a last line without its LF kept
// when it holds anything.
inline std::vector<std::string_view> sourceLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return lines;
}

// An over-long line shows as its first kMaxConfigLine + 1 bytes, any other
// whole.
inline bool readAsWritten(std::string_view read, std::string_view source) {
  if (source.size() > kMaxConfigLine)
    return read.size() == kMaxConfigLine + 1 && source.substr(0, read.size()) == read;
  return read == source;
}

// A file in memory with a path that open() takes; nullopt when none could be had.
class MemoryFile {
 public:
  explicit MemoryFile(std::string_view text) : fd_(memfd_create("config", MFD_CLOEXEC)) {
    if (fd_ < 0) return;
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
    written_ = true;
  }
  ~MemoryFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  [[nodiscard]] std::optional<std::string> path() const {
    if (!written_) return std::nullopt;
    return "/proc/self/fd/" + std::to_string(fd_);
  }

 private:
  int fd_;
  bool written_ = false;
};

inline bool linesHold(std::string_view text, size_t count) {
  const MemoryFile file(text);
  const std::optional<std::string> path = file.path();
  if (!path) return true;  // nothing to read through: no rule to check
  const door::ConfigLines got = door::ReadConfigLines(*path, count);
  const std::vector<std::string_view> want = sourceLines(text);
  if (got.error != 0 || got.lines.size() != std::min(count, want.size())) return false;
  for (size_t i = 0; i < got.lines.size(); ++i) {
    if (!readAsWritten(got.lines[i], want[i])) return false;
  }
  // Asking for more lines gives the same first ones.
  const door::ConfigLines more = door::ReadConfigLines(*path, count + 3);
  return more.error == 0 && std::equal(got.lines.begin(), got.lines.end(), more.lines.begin(),
                                       more.lines.begin() + std::min(more.lines.size(), got.lines.size()));
}

inline bool numberHolds(std::string_view text) {
  const int v = door::LeadingNumber(text);
  if (v < -SHRT_MAX || v > SHRT_MAX) return false;
  if (door::LeadingNumber(std::to_string(v)) != v) return false;
  const size_t first = text.find_first_not_of(" \t");
  // A number needs a sign or a digit where the blanks end.
  return v == 0 || std::string_view("+-0123456789").find(text[first]) != std::string_view::npos;
}

constexpr std::array<std::string_view, 4> kPathVariables = {"PCBDRIVE", "PCBDIR", "PCBNODE",
                                                            "WCNODEID"};

inline bool commandLineHolds(std::string_view line, const door::EnvLookup& env,
                             std::optional<std::string> irqValue) {
  const door::CommandLine c = door::ParseCommandLine(line, env);
  const std::string& p = c.configPath;
  if (contains(p, " ") || (!p.empty() && (p.front() == '\t' || p.back() == '\t'))) return false;
  // The path is the first word, less the blanks around it.
  const size_t at = line.find(p);
  if (at == std::string_view::npos || line.substr(0, at).find_first_not_of('\t') != std::string_view::npos)
    return false;
  const std::string_view after = line.substr(at + p.size());
  if (!after.empty() && after.front() != ' ' && after.front() != '\t') return false;
  if (c.fossil != contains(line, "/FD") || c.local != contains(line, "LOCAL")) return false;
  if (!contains(line, "/") && !contains(line, "*")) return c.irq == 0;
  if (contains(line, "%IRQ%")) return c.irq == door::LeadingNumber(irqValue.value_or(""));
  return c.irq >= -9 && c.irq <= 99;  // two characters at the most
}

inline bool dropPathHolds(std::string_view path, const door::EnvLookup& env, size_t longestValue) {
  const std::string set = door::SubstituteDropPath(path, env);
  const std::string unset =
      door::SubstituteDropPath(path, [](std::string_view) { return std::nullopt; });
  if (set.size() > path.size() + kPathVariables.size() * longestValue) return false;
  if (unset.size() > path.size()) return false;
  if (!contains(path, "%")) return set == path && unset == path;
  // With nothing set only the names go, and the text around them stays in order.
  size_t at = 0;
  for (char ch : unset) {
    at = path.find(ch, at);
    if (at == std::string_view::npos) return false;
    ++at;
  }
  return true;
}

}  // namespace config_detail

// Byte 0 picks how many lines are asked for, byte 1 where the command line
// ends, byte 2 which variables are set; then the command line, then the
// file. A variable's value is the file's line of its number.
inline bool Config(std::string_view b) {
  using namespace config_detail;
  const std::string_view rest = b.substr(std::min<size_t>(3, b.size()));
  const size_t count = byteAt(b, 0) % 8;
  const size_t cut = std::min<size_t>(rest.size(), byteAt(b, 1));
  const std::string_view line = rest.substr(0, cut), text = rest.substr(cut);
  const std::vector<std::string_view> source = sourceLines(text);

  std::array<std::optional<std::string>, 5> values;  // IRQ, then the path variables
  size_t longest = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    if ((byteAt(b, 2) >> i & 1) == 0) continue;
    values[i] = std::string(i < source.size() ? source[i].substr(0, 64) : "");
    longest = std::max(longest, values[i]->size());
  }
  const door::EnvLookup env = [&](std::string_view name) -> std::optional<std::string> {
    if (name == "IRQ") return values[0];
    for (size_t i = 0; i < kPathVariables.size(); ++i)
      if (name == kPathVariables[i]) return values[i + 1];
    return std::nullopt;
  };

  if (!commandLineHolds(line, env, values[0]) || !linesHold(text, count)) return false;
  for (std::string_view l : source)
    if (!numberHolds(l) || !dropPathHolds(l, env, longest)) return false;
  return true;
}

}  // namespace varno::fuzz
