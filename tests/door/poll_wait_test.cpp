// What the tests take for a key wait: a poll for input, never a poll that
// waits for a full terminal to take more of a screen.
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "support/wait.h"

namespace varno::test {
namespace {

TEST(SleepsInPoll, APollForInputIsAKeyWaitAndAPollToWriteIsNot) {
  struct Case {
    const char* what;
    short events;
    bool keyWait;
  } cases[] = {{"reading", POLLIN, true}, {"writing to a full pipe", POLLOUT, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
    // A full pipe never becomes writable while nobody reads it.
    const std::string chunk(4096, 'x');
    while (::write(ends[1], chunk.data(), chunk.size()) > 0) {
    }
    // Reading waits on an empty pipe: the other one.
    int empty[2];
    ASSERT_EQ(::pipe2(empty, O_CLOEXEC), 0);
    std::atomic<pid_t> tid{0};
    std::thread poller([&] {
      tid = static_cast<pid_t>(::syscall(SYS_gettid));
      pollfd p{c.events == POLLIN ? empty[0] : ends[1], c.events, 0};
      (void)::poll(&p, 1, 60'000);
    });
    ASSERT_TRUE(WaitUntil([&] { return tid != 0; }));
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    // Asleep in the kernel's poll either way; only the first waits for keys.
    ASSERT_TRUE(WaitUntil([&] {
      std::string where;
      std::ifstream(task + "/wchan") >> where;
      return where.find("poll") != std::string::npos;
    }));
    EXPECT_EQ(SleepsInPoll(task), c.keyWait);
    // Wake the poller: a byte to read, or room to write.
    if (c.events == POLLIN) {
      ASSERT_EQ(::write(empty[1], "k", 1), 1);
    } else {
      char drain[65536];
      while (::read(ends[0], drain, sizeof drain) > 0) {
      }
    }
    poller.join();
    for (int fd : {ends[0], ends[1], empty[0], empty[1]}) ::close(fd);
  }
}

}  // namespace
}  // namespace varno::test
