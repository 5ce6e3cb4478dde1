// Synchronous events between the text-menu elements, the data filters and
// the dialogs: a producer hands a copy of one event to each of its
// listeners in the order they were added, depth first.
//
//     menu.addListener(&filter);
//     menu.setMessage("MapSet Name");   // listeners read it as an attribute
//     menu.createEvent();
//
// Listeners are not owned and must outlive every producer that holds them.
#pragma once

#include "carto/dbase/vkdstring.h"

class EventProducer;

class Event {
 public:
  Event(EventProducer* source, VKDString message) : source(source), message(message) {}
  EventProducer* getSource() const { return source; }
  VKDString getMessage() const { return message; }

 private:
  EventProducer* source;
  VKDString message;
};

class EventListener {
 public:
  // The base prints the message on stderr.
  virtual void handleEvent(Event e);
  virtual ~EventListener() = default;
};

struct ListenerListElement {
  EventListener* listener;
  ListenerListElement* prev;
  ListenerListElement* next;
};

class EventProducer {
 public:
  EventProducer() : first_l(nullptr) {}
  EventProducer(const EventProducer&) = delete;
  EventProducer& operator=(const EventProducer&) = delete;
  // 1 when the name (any letter case) is this class's or a base's.
  virtual int isInstanceOf(VKDString const& name);
  virtual ~EventProducer();

  // Appended at the end; a listener added twice hears every event twice.
  void addListener(EventListener* l);
  void setMessage(VKDString const& m) { message = m; }
  VKDString getMessage() const { return message; }
  // One event with the current message to every listener, in order; a
  // listener added during delivery hears this event too.
  void createEvent();

 private:
  ListenerListElement* first_l;
  VKDString message;
};
