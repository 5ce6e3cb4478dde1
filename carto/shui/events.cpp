/*
 * Delivers events from a producer to its listeners through a linked list of nodes that the
 * producer owns, calling each listener directly before createEvent() returns.
 */
#include "carto/shui/events.h"

#include <iostream>

void EventListener::handleEvent(Event e) {
  std::cerr << "Message=" << static_cast<const char*>(e.getMessage()) << "\n";
}

int EventProducer::isInstanceOf(VKDString const& name) { return name == "EventProducer"; }

EventProducer::~EventProducer() {
  // The next link is read before the delete, as the node is gone afterwards; the listeners
  // themselves are left alone.
  while (first_l) {
    ListenerListElement* n = first_l->next;
    delete first_l;
    first_l = n;
  }
}

void EventProducer::addListener(EventListener* l) {
  ListenerListElement* last = first_l;
  while (last && last->next) last = last->next;
  ListenerListElement* e = new ListenerListElement{l, last, nullptr};
  if (last)
    last->next = e;
  else
    first_l = e;
}

void EventProducer::createEvent() {
  const Event e(this, message);
  // The next link is read only after the listener returned.
  for (ListenerListElement* p = first_l; p; p = p->next) {
    if (!p->listener)
      std::cerr << "ERROR:EventProducer::createEvent():listener==0\n";
    else
      p->listener->handleEvent(e);
  }
}
