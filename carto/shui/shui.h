// The line-oriented text-menu toolkit: wrapped text panels, input fields
// with a checker, numbered menus (the operator types an item's number),
// menus whose items open further elements, a YES/NO/CANCEL confirmation and
// a quit item. Output goes to standard output, answers come line by line
// from standard input (getKeyboardString); every line an element writes
// begins with its indent, so it fills at most `width` columns.
//
//     FocusMenu top(60, 0);
//     ShUIExit quit(60, 0, &top, "Quit", 1);   // item #0, asks YES/NO/CANCEL
//     top.setTitle("TOP");
//     top.addComponent("Edit", &panel);
//     top.show();                             // returns after quit + YES
//
// Every element is an event producer: a menu creates an event after each
// selection. Once standard input has ended every dialog returns at once:
// menus return, fields keep their text, confirmations answer CANCEL.
// Elements never own what item pointers, checkers or menus point to.
#pragma once

#include "carto/dbase/checkers.h"
#include "carto/dbase/tlist.h"
#include "carto/dbase/vkdstring.h"
#include "carto/shui/events.h"
#include "carto/shui/shui_util.h"

class ShUIElement : public EventProducer {
 public:
  ShUIElement(int width, int indent_level, int indent_size = 2);
  int isInstanceOf(VKDString const& name) override;
  ~ShUIElement() override = default;
  virtual void show() = 0;

  void setBorderStyle(int style) { border_style = style; }
  // width less the indent.
  int innerWidth() const { return width - indent_level * indent_size; }

 protected:
  // The line indent + "+" + "-"... + "+".
  void panelBorder() const;

  int width;
  int indent_level;
  int indent_size;
  VKDString indent;
  int border_style;
};

class ShUIListElement {
 public:
  ShUIListElement() : pointer(nullptr) {}
  ShUIListElement(const VKDString& s, void* p) : str(s), pointer(p) {}
  VKDString getString() const { return str; }
  void* getPointer() const { return pointer; }

 private:
  VKDString str;
  void* pointer;
};

class PairList : public T_List<ShUIListElement> {
 public:
  void add(VKDString const& text, void* pointer) { append(ShUIListElement(text, pointer)); }
  // Each item's text wrapped to lines of the inner width, after the indent.
  void writeWrapped(const VKDString& indent, int inner) const;
  // The item at position n (from 0), or null.
  ShUIListElement* itemAt(int n);
  // The position of an item of this list, or -1.
  int positionOf(const ShUIListElement* item) const;
};

class TextPanel : public ShUIElement, public PairList {
 public:
  TextPanel(int width, int indent_level) : ShUIElement(width, indent_level) {}
  void addParagraph(VKDString const& p) { add(p, nullptr); }
  void clearText() { T_List<ShUIListElement>::clear(); }
  void show() override;
};

class TextField : public ShUIElement {
 public:
  TextField(int width, int indent_level, VKDStringChecker* checker = nullptr)
      : ShUIElement(width, indent_level), checker(checker) {}
  void setText(VKDString const& t) { text = t; }
  void setLabel(VKDString const& l) { label = l; }
  VKDString getText() const { return text; }
  void setChecker(VKDStringChecker* c) { checker = c; }
  // Asks until the checker accepts; an empty answer keeps the text.
  void show() override;

 private:
  VKDString text;
  VKDString label;
  VKDStringChecker* checker;
};

class Selection {
 public:
  virtual VKDString getSelectedString();
  virtual void* getSelectedPointer();
  virtual ~Selection() = default;

 protected:
  ShUIListElement* selection = nullptr;
};

class List : public ShUIElement, public PairList, public Selection {
 public:
  List(int width, int indent_level);
  int isInstanceOf(VKDString const& name) override;
  ~List() override = default;
  void show() override;
  // Appends an item; no event.
  virtual void addItem(VKDString const& text, void* source);
  // Select the first item of that text (any letter case) or pointer, with
  // an event; nothing when none matches.
  virtual void setSelection(VKDString const& text);
  virtual void setSelection(void* source);
  // Clears a selection, with an event.
  virtual void unSelect();
  VKDString getSelectedString() override;

  // Clears the selection (with its event, the items still there), then
  // deletes every item.
  void removeAllItems();
  void* getSelectedSource() { return getSelectedPointer(); }
  // One answer against the highest acceptable number: 0 keep, 1 clear
  // ("-"), 2 selected (no event), -1 invalid.
  int handleUserInput(VKDString const& answer, int highest);

  // Declared, not built: each only says so on stderr.
  void replaceItem(void* source, VKDString const& text, void* new_source);
  void replaceItem(VKDString const& old_text, VKDString const& text, void* new_source);
  void removeItem(void* source);
  void removeItem(VKDString const& text);
  void removeSelectedItem();

 protected:
  // The prompt tail: " [n]: " for a selected item, else the given text.
  VKDString selectedMark(int selected, const char* none) const;
};

class ShUIElementList : public List {
 public:
  ShUIElementList(int width, int indent_level) : List(width, indent_level) {}
  int isInstanceOf(VKDString const& name) override;
  void addItem(VKDString const& text, void* source) override { List::addItem(text, source); }
  virtual void addChoice(VKDString const& text, ShUIElement* element) { addItem(text, element); }
  virtual ShUIElement* getSelectedChoice() { return static_cast<ShUIElement*>(getSelectedSource()); }
};

class TextList : public ShUIElementList {
 public:
  // Adds the choice "Done" without an element.
  TextList(int width, int indent_level);
  void addText(VKDString const& text) { text_list.add(text, nullptr); }
  void show() override;

 private:
  PairList text_list;
};

class FocusMenu : public List {
 public:
  FocusMenu(int width, int indent_level);
  // Appends to the title.
  void setTitle(VKDString const& t) { title += t; }
  void addItem(VKDString const& text, void* source) override { List::addItem(text, source); }
  void addComponent(VKDString const& text, ShUIElement* element) { addItem(text, element); }
  // Until an item "Back" without element is chosen, or an element (a quit
  // item) sets quit_menu.
  void show() override;

  int quit_menu;

 private:
  VKDString title;
};

class ConfirmDialog : public TextPanel {
 public:
  static constexpr int YES = 1;
  static constexpr int NO = 0;
  static constexpr int CANCEL = 2;

  ConfirmDialog(int width, int indent_level);
  // The question, then YES, NO, CANCEL as items 0 to 2. The list keeps its
  // selection, so an empty answer repeats the last choice.
  void show() override;
  int getStatus() const { return status; }

 protected:
  int status;
  List l;
};

class ShUIExit : public ConfirmDialog {
 public:
  // Enters itself as an item of the menu, when one is given.
  ShUIExit(int width, int indent_level, FocusMenu* menu, VKDString const& text, int demandConfirmation);
  void show() override;

 private:
  FocusMenu* menu;
  int demandConfirmation;
};
