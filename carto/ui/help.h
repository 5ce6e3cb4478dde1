// A help page: wrapped paragraphs from a help file, then an optional
// numbered list of further pages that the operator opens one after another.
//
//     Help h(60, 1);
//     h.loadText(getenv("KGTHELP"), "gss_main.help");  // directory ends in "/"
//     h.addHelp("Example", &example);
//     h.show();
#pragma once

#include "carto/shui/shui.h"

class Help : public ShUIElement, public PairList {
 public:
  Help(int width, int indent_level) : ShUIElement(width, indent_level) {}
  void addText(VKDString const& text) { add(text, nullptr); }
  // A sub-page under its title; the page is not owned (null opens nothing).
  void addHelp(VKDString const& title, Help* page) { sub_help.add(title, page); }
  // Appends the tokens of directory + file as paragraphs (no separator is
  // put between the two); reading stops at a break character.
  void loadText(VKDString const& directory, VKDString const& file);
  void show() override;
  // 0 leave, 1 a sub-page was shown, -1 invalid.
  int handleUserInput(VKDString const& answer, int count);

 private:
  PairList sub_help;
};
