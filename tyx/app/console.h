// Small console helpers: line clean-up, reading a number, single key presses
// with the terminal in raw mode, and the bell.
#pragma once

// Removes a trailing "\n"; independently cuts the text at a last-but-one
// "\r". Works in place and returns `text` (null stays null).
char* chompLine(char* text);

// Removes leading and trailing white space in place; returns `text`.
char* trimSpaces(char* text);

// Cuts the text at its last '"' and removes one leading '"'; returns `text`.
char* stripQuotes(char* text);

// Stores `fallback`, reads one line (at most 131 characters) from standard
// input and stores its atoi value when it is not empty. Returns `out`, or
// null when nothing could be read.
int* readConsoleInt(int* out, int fallback);

// Puts the terminal on standard input into raw mode (no line input, no echo,
// no signal keys), remembering its mode; restoreConsoleMode runs at exit.
void enterRawConsoleMode();

// Puts the remembered terminal mode back while raw mode is active.
void restoreConsoleMode();

// 0 after a 40 ms pause when no input waits, else the next byte read.
int pollConsoleKey();

// Flushes stdout and polls once in raw mode (skipping 0xFF bytes); returns
// the key or 0.
int waitConsoleKey();

// Writes `text` (or "Press any key to continue: "), waits for a key as
// waitConsoleKey does, then writes two newlines.
void pressAnyKey(const char* text);

// Writes the bell character to standard output and flushes it.
void consoleBeep();
