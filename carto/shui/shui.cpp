/*
 * Drives a text interface of panels, input fields, numbered lists, menus and dialogs over standard
 * output and keyboard lines. An element's show() prints it and, where it is interactive, reads the
 * answers. A list holds its selection as a pointer into its own nodes and tells its listeners
 * about it by events. A menu takes the selected item's source pointer as the next element to show,
 * so show() calls nest. The prompting loops also test for the end of keyboard input, which lets
 * nested menus unwind.
 */
#include "carto/shui/shui.h"

#include <iostream>

using shui::repeat;

namespace {

std::ostream& out() { return std::cout; }

void writeLine(const VKDString& indent, const VKDString& text) {
  out() << static_cast<const char*>(indent) << static_cast<const char*>(text) << "\n";
}

}  // namespace

// ---- ShUIElement ------------------------------------------------------------------------

ShUIElement::ShUIElement(int width_, int indent_level_, int indent_size_)
    : width(width_),
      indent_level(indent_level_),
      indent_size(indent_size_),
      indent(repeat(' ', indent_level_ * indent_size_)),
      border_style(0) {}

// Tests its own name, then asks the base, so an object also answers to the names of its ancestors.
int ShUIElement::isInstanceOf(VKDString const& name) {
  return name == "ShUIElement" || EventProducer::isInstanceOf(name);
}

void ShUIElement::panelBorder() const {
  const int inner = innerWidth();
  // The two corners count towards the inner width: 40 gives 38 dashes. The test keeps the repeat
  // count from going negative.
  writeLine(indent, VKDString("+") + repeat('-', inner > 2 ? inner - 2 : 0) + "+");
}

// ---- PairList --------------------------------------------------------------------------

void PairList::writeWrapped(const VKDString& indent, int inner) const {
  for (const T_ListElement<ShUIListElement>* p = first; p; p = p->next) {
    const VKDString text = p->data.getString();
    const char* c = text;
    out() << static_cast<const char*>(indent);
    for (int i = 0; c[i]; ++i) {
      // Breaks by character count, not at spaces: 25 characters at width 10 give rows of 10, 10
      // and 5. Testing inner > 0 first keeps the modulo from dividing by zero.
      if (i > 0 && inner > 0 && i % inner == 0) out() << "\n" << static_cast<const char*>(indent);
      out() << c[i];
    }
    out() << "\n";
  }
}

ShUIListElement* PairList::itemAt(int n) {
  T_ListElement<ShUIListElement>* p = first;
  for (int i = 0; p && i < n; ++i) p = p->next;
  // A negative n skips the loop and leaves p at the first item, hence the n >= 0 test. The result
  // points into a list node and is valid only while that node exists.
  return n >= 0 && p ? &p->data : nullptr;
}

// Compares addresses, not texts, so items with equal text stay distinct; a null item gives -1.
int PairList::positionOf(const ShUIListElement* item) const {
  int i = 0;
  for (const T_ListElement<ShUIListElement>* p = first; p; p = p->next, ++i)
    if (&p->data == item) return i;
  return -1;
}

// ---- TextPanel, TextField ----------------------------------------------------------------

void TextPanel::show() {
  if (border_style == 1) panelBorder();
  if (!first)
    writeLine(indent, "<Empty TextPanel>");
  else
    writeWrapped(indent, innerWidth());
  if (border_style == 1) panelBorder();
}

void TextField::show() {
  for (;;) {
    out() << static_cast<const char*>(indent) << static_cast<const char*>(label) << " ("
          << static_cast<const char*>(text) << ")" << "<-->?";
    const VKDString answer = getKeyboardString();
    // At the end of input the field keeps its text, accepted or not.
    if (answer.length() == 0 && keyboardInputEnded()) return;
    if (!checker) {
      if (answer.length() > 0) text = answer;
      return;
    }
    // With a checker, an empty answer means keeping the current text, but that text must pass too;
    // otherwise the prompt repeats.
    if (answer.length() > 0) {
      if (checker->isOk(answer)) {
        text = answer;
        return;
      }
    } else if (checker->isOk(text)) {
      return;
    }
  }
}

// ---- Selection, List ---------------------------------------------------------------------

VKDString Selection::getSelectedString() { return selection ? selection->getString() : VKDString(); }
void* Selection::getSelectedPointer() { return selection ? selection->getPointer() : nullptr; }

List::List(int width_, int indent_level_) : ShUIElement(width_, indent_level_) { border_style = 1; }

int List::isInstanceOf(VKDString const& name) { return name == "List" || ShUIElement::isInstanceOf(name); }

VKDString List::getSelectedString() { return Selection::getSelectedString(); }

void List::addItem(VKDString const& text, void* source) { add(text, source); }

// The first item with this text wins, and the event goes out even if it was already selected.
// Without a match the selection stays and no event is sent.
void List::setSelection(VKDString const& text) {
  for (T_ListElement<ShUIListElement>* p = first; p; p = p->next) {
    if (p->data.getString() == text) {
      selection = &p->data;
      createEvent();
      return;
    }
  }
}

// A null source is not special: it selects the first item whose pointer is null.
void List::setSelection(void* source) {
  for (T_ListElement<ShUIListElement>* p = first; p; p = p->next) {
    if (p->data.getPointer() == source) {
      selection = &p->data;
      createEvent();
      return;
    }
  }
}

void List::unSelect() {
  if (!selection) return;
  selection = nullptr;
  createEvent();
}

void List::removeAllItems() {
  // The selection points into a node that clear() removes, so it is dropped first. Listeners hear
  // of it while the items are still in the list.
  if (selection) {
    selection = nullptr;
    createEvent();
  }
  T_List<ShUIListElement>::clear();
}

// Answers 0 for an empty line, 1 for "-", 2 when an item was selected and -1 when the number fits
// no item up to highest. Only 2 changes the selection; unselecting and sending the event are left
// to the caller.
int List::handleUserInput(VKDString const& answer, int highest) {
  if (answer.length() == 0) return 0;
  if (answer == "-") return 1;
  const long n = shui::leadingInteger(answer);
  if (n < 0 || n > highest) return -1;
  ShUIListElement* item = itemAt(static_cast<int>(n));
  if (!item) return -1;
  selection = item;
  return 2;
}

VKDString List::selectedMark(int selected, const char* none) const {
  return selected >= 0 ? VKDString(" [") + shui::number(selected) + "]: " : VKDString(none);
}

void List::show() {
  const int inner = innerWidth();
  if (border_style == 1) writeLine(indent, repeat('~', inner));
  if (!first) {
    writeLine(indent, "Sorry, No Selections Available, List Is Empty!");
    return;
  }
  // Nothing selected gives -1, for which selectedMark() returns the fallback text of the prompt.
  const int selected = positionOf(selection);
  bool stopped = false;
  int k = 0;
  for (T_ListElement<ShUIListElement>* p = first; p; p = p->next, ++k) {
    // The 5 characters leave room for a prefix with a two-digit number, such as "#12: ".
    writeLine(indent, VKDString("#") + shui::number(k) + ": " + shui::cut(p->data.getString(), inner - 5));
    // Pauses after items 20, 40 and so on, so the first page holds 21 items. An empty or invalid
    // answer continues the listing, and only items printed so far can be chosen.
    if (k > 0 && k % 20 == 0) {
      out() << static_cast<const char*>(indent) << "... Press RETURN for more or enter selection "
            << static_cast<const char*>(selectedMark(selected, " [-] ? "));
      const int r = handleUserInput(getKeyboardString(), k);
      if (r == 1) unSelect();
      if (r == 1 || r == 2 || keyboardInputEnded()) {
        stopped = true;
        break;
      }
    }
  }
  if (!stopped) {
    out() << static_cast<const char*>(indent) << "Please enter selection"
          << static_cast<const char*>(selectedMark(selected, " [-]: "));
    // k now equals the item count, so three items allow the numbers 0 to 2. An empty or invalid
    // answer leaves the selection as it was.
    if (handleUserInput(getKeyboardString(), k - 1) == 1) unSelect();
  }
  if (border_style == 1) writeLine(indent, repeat('~', inner));
  // Sent even when the selection did not change; after "-" it follows the event that unSelect()
  // sent for a dropped selection.
  createEvent();
}

void List::replaceItem(void*, VKDString const&, void*) {
  std::cerr << "ERROR: List::replaceItem() NOT IMPLEMENTED\n";
}
void List::replaceItem(VKDString const&, VKDString const&, void*) {
  std::cerr << "ERROR: List::replaceItem() NOT IMPLEMENTED\n";
}
void List::removeItem(void*) { std::cerr << "ERROR: List::removeItem(void* source) NOT IMPLEMENTED\n"; }
void List::removeItem(VKDString const&) {
  std::cerr << "ERROR: List::removeItem(const VKDString& text) NOT IMPLEMENTED\n";
}
void List::removeSelectedItem() { std::cerr << "ERROR:List::removeSelectedItem(void) NOT IMPLEMENTED\n"; }

int ShUIElementList::isInstanceOf(VKDString const& name) {
  return name == "ShUIElementList" || List::isInstanceOf(name);
}

// ---- TextList, FocusMenu ---------------------------------------------------------------

TextList::TextList(int width_, int indent_level_) : ShUIElementList(width_, indent_level_) {
  addChoice("Done", nullptr);
}

void TextList::show() {
  if (border_style == 1) panelBorder();
  text_list.writeWrapped(indent, innerWidth());
  List::show();
  while (!keyboardInputEnded() && getSelectedChoice()) {
    getSelectedChoice()->show();
    if (keyboardInputEnded()) break;
    List::show();
  }
  if (border_style == 1) panelBorder();
}

FocusMenu::FocusMenu(int width_, int indent_level_) : List(width_, indent_level_), quit_menu(1) {
  border_style = 0;
}

void FocusMenu::show() {
  do {
    out() << "\n";
    const int inner = innerWidth();
    // An odd remainder goes to the right: width 40 and a title of 9 characters give 15 signs
    // before it and 16 after.
    const int left = (inner - title.length()) / 2;
    const VKDString leftFill = repeat('=', left);
    const VKDString rightFill = repeat('=', inner - leftFill.length() - title.length());
    writeLine(indent, leftFill + title + rightFill);
    List::show();
    if (keyboardInputEnded()) return;
    // The cast from void* holds only if the source was stored as a ShUIElement*; under multiple
    // inheritance another base's address may differ.
    ShUIElement* element = static_cast<ShUIElement*>(getSelectedSource());
    if (element) {
      // Cleared before show(), because a ShUIExit shown here may set it to 1 to end this loop;
      // clearing it afterwards would undo that.
      quit_menu = 0;
      element->show();
      if (keyboardInputEnded()) return;
    } else if (getSelectedString() == "Back") {
      quit_menu = 1;
    } else {
      out() << static_cast<const char*>(indent) << "!You must make a valid selection!\n";
    }
  } while (!quit_menu);
}

// ---- ConfirmDialog, ShUIExit ---------------------------------------------------------------

ConfirmDialog::ConfirmDialog(int width_, int indent_level_)
    : TextPanel(width_, indent_level_), status(CANCEL), l(width_, indent_level_) {
  l.addItem("YES", nullptr);
  l.addItem("NO", nullptr);
  l.addItem("CANCEL", nullptr);
  l.setBorderStyle(0);
}

void ConfirmDialog::show() {
  out() << "\n";
  TextPanel::show();
  l.show();
  const VKDString answer = l.getSelectedString();
  // Tested first because the list can still hold a YES from an earlier showing, which must not
  // count when input has ended.
  if (keyboardInputEnded())
    status = CANCEL;
  else if (answer == "YES")
    status = YES;
  else if (answer == "NO")
    status = NO;
  else
    status = CANCEL;
}

ShUIExit::ShUIExit(int width_, int indent_level_, FocusMenu* menu_, VKDString const& text, int demand)
    : ConfirmDialog(width_, indent_level_), menu(menu_), demandConfirmation(demand) {
  if (menu) {
    menu->addComponent(text, this);
    // A menu is built with quit_menu at 1, and an invalid selection does not change it, which
    // would end the loop; with 0 the menu asks again.
    menu->quit_menu = 0;
  }
  addParagraph("Do you really want to quit?");
}

void ShUIExit::show() {
  // Without demanded confirmation the menu ends at once. After the dialog only YES raises the
  // flag, so NO and CANCEL bring the menu back.
  if (demandConfirmation) {
    ConfirmDialog::show();
    if (status == YES && menu) menu->quit_menu = 1;
  } else if (menu) {
    menu->quit_menu = 1;
  }
}
