/*
 * Cleans up text lines in place, reads a number from standard input and switches the terminal to
 * raw mode for single key presses. The mode functions share the saved mode and its flags without a
 * lock, so they belong on one thread. Entering and restoring form a pair, with an exit handler for
 * a run that ends in between; waitConsoleKey puts such a pair around its poll, and pressAnyKey
 * builds on that.
 */
#include "app/console.h"

#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kLineChars = 131;

struct termios g_savedMode;
// Stays false when standard input is not a terminal, as tcgetattr then fails; restoring then
// leaves the terminal alone.
bool g_haveSavedMode = false;
bool g_rawActive = false;
bool g_restoreRegistered = false;

void restoreAtExit() { restoreConsoleMode(); }

// One byte from standard input; 0 at end of input or on a read error.
int readByte() {
  unsigned char c = 0;
  if (::read(STDIN_FILENO, &c, 1) != 1) return 0;
  return c;
}

}  // namespace

char* chompLine(char* text) {
  if (text == nullptr) return nullptr;
  const size_t length = std::strlen(text);
  if (length > 0 && text[length - 1] == '\n') text[length - 1] = '\0';
  // Uses the length from before the newline was cut: in "ab\r\n" it is 4, so index 3 is the
  // newline and index 2 the carriage return.
  if (length >= 2 && text[length - 2] == '\r') text[length - 2] = '\0';
  return text;
}

char* trimSpaces(char* text) {
  if (text == nullptr) return nullptr;
  size_t length = std::strlen(text);
  // isspace is undefined for negative values, which a plain char can hold for bytes from 0x80 up,
  // hence the cast.
  while (length > 0 && std::isspace(static_cast<unsigned char>(text[length - 1])))
    text[--length] = '\0';
  size_t lead = 0;
  while (lead < length && std::isspace(static_cast<unsigned char>(text[lead]))) ++lead;
  // The extra byte moves the terminating null along; memmove is needed because the ranges overlap.
  if (lead > 0) std::memmove(text, text + lead, length - lead + 1);
  return text;
}

char* stripQuotes(char* text) {
  if (text == nullptr) return nullptr;
  char* last = std::strrchr(text, '"');
  if (last != nullptr) *last = '\0';
  if (text[0] == '"') std::memmove(text, text + 1, std::strlen(text + 1) + 1);
  return text;
}

int* readConsoleInt(int* out, int fallback) {
  if (out == nullptr) return nullptr;
  *out = fallback;
  char line[kLineChars + 1];
  // The rest of a longer line stays in stdin for the next read.
  if (std::fgets(line, sizeof(line), stdin) == nullptr) return nullptr;
  chompLine(line);
  trimSpaces(line);
  // An empty line keeps the fallback, whereas a line without digits stores 0, as atoi returns
  // that.
  if (line[0] != '\0') *out = std::atoi(line);
  return out;
}

void enterRawConsoleMode() {
  struct termios mode;
  const bool haveMode = ::tcgetattr(STDIN_FILENO, &mode) == 0;
  // A second call while raw mode is active must not save again, or the raw mode would replace the
  // mode to be restored.
  if (!g_rawActive && haveMode) {
    g_savedMode = mode;
    g_haveSavedMode = true;
    mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
    // With these two values a read blocks until at least one byte has come, with no time limit.
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &mode);
  }
  g_rawActive = true;
  if (!g_restoreRegistered) {
    g_restoreRegistered = true;
    std::atexit(restoreAtExit);
  }
}

void restoreConsoleMode() {
  if (!g_rawActive) return;
  if (g_haveSavedMode) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_savedMode);
  g_rawActive = false;
}

int pollConsoleKey() {
  struct pollfd fd = {STDIN_FILENO, POLLIN, 0};
  // A hang-up counts as ready, so end of input goes to readByte and gives 0 without the pause.
  if (::poll(&fd, 1, 0) <= 0 || !(fd.revents & (POLLIN | POLLHUP))) {
    const struct timespec pause = {0, 40000000};
    nanosleep(&pause, nullptr);
    return 0;
  }
  return readByte();
}

int waitConsoleKey() {
  std::fflush(stdout);
  enterRawConsoleMode();
  int key = pollConsoleKey();
  while (key == 0xFF) key = readByte();
  restoreConsoleMode();
  return key;
}

void pressAnyKey(const char* text) {
  std::fputs(text != nullptr ? text : "Press any key to continue: ", stdout);
  waitConsoleKey();
  std::fputs("\n\n", stdout);
}

void consoleBeep() {
  std::fputc(7, stdout);
  std::fflush(stdout);
}
