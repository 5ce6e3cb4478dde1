/*
 * Fills a help page from a file and shows it on the terminal. show prints the paragraphs, then
 * lists the sub-pages and passes each answer to handleUserInput, which runs the chosen page's own
 * show; pages therefore nest, and leaving one returns to the list above it.
 */
#include "carto/ui/help.h"

#include <iostream>

#include "carto/dbase/ascii_io.h"

void Help::loadText(VKDString const& directory, VKDString const& file) {
  const VKDString path = directory + file;
  AsciiIfStream is(path);
  if (!is.is_open()) {
    std::cerr << "WARNING: Could not load help-file '" << static_cast<const char*>(file) << "' in directory '"
              << static_cast<const char*>(directory) << "'\n";
    return;
  }
  for (;;) {
    const VKDString token = is.getNext();
    // The reader answers empty texts at a break forever: the page ends there.
    if (token.length() == 0 && is.good() && is.peek() == static_cast<unsigned char>(is.brk)) break;
    // Stored before the stream is tested, so a last paragraph that ends at the end of the file is
    // kept.
    addText(token);
    if (!is.good()) break;
  }
}

void Help::show() {
  if (border_style == 1) panelBorder();
  if (!first)
    std::cout << static_cast<const char*>(indent) << "<Empty Help>\n";
  else
    writeWrapped(indent, innerWidth());
  const int count = sub_help.size();
  if (count > 0) {
    int answer;
    do {
      int k = 0;
      sub_help.reset();
      while (sub_help.hasMore()) {
        const VKDString title = sub_help.getNextPtr()->getString();
        // Five columns are kept for the number, enough for "#10: ".
        std::cout << static_cast<const char*>(indent) << "#" << k++ << ": "
                  << static_cast<const char*>(shui::cut(title, innerWidth() - 5)) << "\n";
      }
      std::cout << static_cast<const char*>(indent) << "Please enter Selection: ";
      answer = handleUserInput(getKeyboardString(), count);
    } while (answer != 0);
  }
  if (border_style == 1) panelBorder();
}

int Help::handleUserInput(VKDString const& answer, int count) {
  if (answer.length() == 0 || answer == "-") return 0;
  const long n = shui::leadingInteger(answer);
  // With three pages, 0 to 2 open one, 4 is invalid, and 3 passes here but finds no page and
  // leaves.
  if (n < 0 || n > count) return -1;
  ShUIListElement* page = sub_help.itemAt(static_cast<int>(n));
  if (!page) return 0;
  if (Help* h = static_cast<Help*>(page->getPointer())) h->show();
  return 1;
}
