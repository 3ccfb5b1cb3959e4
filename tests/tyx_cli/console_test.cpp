// Console helpers: line clean-up and reading from standard input.
#include "app/console.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The functions take a writable char*, so a literal is copied first. The result may point into the
// local buffer and is turned into a string before that goes. Input is limited to 63 characters.
std::string apply(char* (*fn)(char*), const char* input) {
  char buffer[64];
  std::strcpy(buffer, input);
  return fn(buffer);
}

TEST(ConsoleText, ChompTrimAndStrip) {
  const struct {
    char* (*fn)(char*);
    const char* in;
    const char* out;
  } cases[] = {
      {chompLine, "abc\n", "abc"},
      {chompLine, "abc\r\n", "abc"},
      {chompLine, "a\rb", "a"},
      {chompLine, "\n", ""},
      {chompLine, "abc", "abc"},
      {chompLine, "", ""},
      {trimSpaces, "  a b \t\n", "a b"},
      {trimSpaces, "   ", ""},
      {trimSpaces, "x", "x"},
      {stripQuotes, "\"C:\\a b\"", "C:\\a b"},
      {stripQuotes, "ab\"cd", "ab"},
      {stripQuotes, "\"only", ""},
      {stripQuotes, "plain", "plain"},
      {stripQuotes, "\"\"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(apply(c.fn, c.in), c.out) << c.in;
  // Null is tested directly because apply would hand it to strcpy.
  EXPECT_EQ(chompLine(nullptr), nullptr);
  EXPECT_EQ(trimSpaces(nullptr), nullptr);
  EXPECT_EQ(stripQuotes(nullptr), nullptr);
}

// Puts `text` on standard input for the duration of a test.
class StdinFeed {
 public:
  // All the text is written before anyone reads, so it must fit into the pipe's buffer or write
  // would block. Closing the write end makes the reader meet end of file after the text.
  explicit StdinFeed(const std::string& text) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    EXPECT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fds[1]);
    saved_ = dup(0);
    dup2(fds[0], 0);
    close(fds[0]);
    // Drops an end-of-file mark left on stdin by an earlier read, which could make the next one
    // fail at once.
    clearerr(stdin);
  }
  ~StdinFeed() {
    dup2(saved_, 0);
    close(saved_);
    clearerr(stdin);
  }

 private:
  int saved_;
};

// Three outcomes: a number is stored, a blank line stores the default and still returns the
// pointer, and end of input stores the default but returns null.
TEST(ConsoleInput, ReadConsoleInt) {
  {
    StdinFeed feed("  42 \r\n");
    int value = 0;
    EXPECT_EQ(readConsoleInt(&value, 7), &value);
    EXPECT_EQ(value, 42);
  }
  {
    StdinFeed feed("\n");
    int value = 0;
    EXPECT_EQ(readConsoleInt(&value, 7), &value);
    EXPECT_EQ(value, 7);
  }
  {
    StdinFeed feed("");
    int value = 0;
    EXPECT_EQ(readConsoleInt(&value, 5), nullptr);
    EXPECT_EQ(value, 5);
  }
}

TEST(ConsoleInput, PollAndWaitForKeys) {
  {
    // The 0xFF byte comes first, and the wait is expected to go past it to 'k'.
    StdinFeed feed(
        "\xFF"
        "k");
    // Standard input is a pipe, not a terminal: raw mode changes nothing.
    testing::internal::CaptureStdout();
    EXPECT_EQ(waitConsoleKey(), 'k');
    testing::internal::GetCapturedStdout();
  }
  {
    StdinFeed feed("q");
    EXPECT_EQ(pollConsoleKey(), 'q');
  }
  // The write end stays open here: an empty pipe then has nothing to read, whereas a closed one
  // would report end of file.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int saved = dup(0);
  dup2(fds[0], 0);
  EXPECT_EQ(pollConsoleKey(), 0);  // nothing waiting
  dup2(saved, 0);
  close(saved);
  close(fds[0]);
  close(fds[1]);
}

TEST(ConsoleOutput, PressAnyKeyAndBeep) {
  // One byte serves two calls, so the prompts must also return once the input has run out.
  StdinFeed feed("x");
  testing::internal::CaptureStdout();
  pressAnyKey(nullptr);
  pressAnyKey("Go: ");
  consoleBeep();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Press any key to continue: \n\nGo: \n\n\a");
}

}  // namespace

namespace {

// A pseudo-terminal on standard input for the duration of a test.
class PtyStdin {
 public:
  // With the slave end as descriptor 0, standard input is a real terminal with modes to change;
  // bytes written to the master arrive like typed keys.
  PtyStdin() {
    EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    saved_ = dup(0);
    dup2(slave_, 0);
  }
  ~PtyStdin() {
    dup2(saved_, 0);
    close(saved_);
    close(slave_);
    close(master_);
  }
  int master() const { return master_; }

 private:
  int master_ = -1, slave_ = -1, saved_ = -1;
};

tcflag_t localFlags() {
  struct termios mode;
  EXPECT_EQ(tcgetattr(0, &mode), 0);
  return mode.c_lflag;
}

TEST(ConsoleTerminal, RawModeIsEnteredAndRestored) {
  PtyStdin pty;
  const tcflag_t before = localFlags();
  ASSERT_TRUE(before & ICANON);
  enterRawConsoleMode();
  // ISIG off means that Ctrl-C arrives as an ordinary byte instead of raising a signal.
  EXPECT_FALSE(localFlags() & (ICANON | ECHO | ISIG));
  enterRawConsoleMode();  // already raw: the remembered mode stays the first one
  restoreConsoleMode();
  EXPECT_EQ(localFlags(), before);
  restoreConsoleMode();  // not raw any more: nothing changes
  EXPECT_EQ(localFlags(), before);
}

TEST(ConsoleTerminal, SingleKeyWithoutEnter) {
  PtyStdin pty;
  const tcflag_t before = localFlags();
  // The key is sent while the terminal is still in line mode, so it has to survive the switch to
  // raw mode.
  ASSERT_EQ(write(pty.master(), "z", 1), 1);
  usleep(20000);
  testing::internal::CaptureStdout();
  // In line mode "z" alone would not be readable; raw mode hands it over.
  EXPECT_EQ(waitConsoleKey(), 'z');
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(localFlags(), before);
}

}  // namespace
