// The screen on the terminal, through ncurses: keys from the terminal even
// when the file comes on standard input, colours where the terminal has
// them (and NO_COLOR is not set), the clipboard by OSC 52.
#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "screen.h"

namespace sc5view {

class CursesScreen : public Screen {
 public:
  // Takes over the terminal; null with `error` set when it cannot.
  static std::unique_ptr<CursesScreen> open(bool colour, std::string& error);
  ~CursesScreen() override;
  CursesScreen(const CursesScreen&) = delete;
  CursesScreen& operator=(const CursesScreen&) = delete;

  // Gives the terminal back as it was; safe from another thread (the
  // signal watcher), after which nothing more is drawn.
  void restore();

  int height() const override;
  int width() const override;
  void clear() override;
  void put(int y, int x, std::string_view text, Style style) override;
  void paint(int y, int x, int count, Style style) override;
  void cursorAt(int y, int x) override;
  void show() override;
  Key readKey(int milliseconds) override;
  Key pollKey() override;
  void setClipboard(std::string_view text) override;

  struct Terminal;

 private:
  CursesScreen() = default;
  Key takeKey();  // with the lock held
  mutable std::mutex mutex_;
  std::unique_ptr<Terminal> terminal_;
  bool colours_ = false;
  int cursorY_ = 0, cursorX_ = -1;
};

// Base64 of `bytes`, as OSC 52 carries a clipboard's text.
std::string base64(std::string_view bytes);

}  // namespace sc5view
