/*
 * Offers each event through offer_ and keeps it only when the page answers that no listener took
 * it. page_listens offers the kept events of one name again. listens_ lets an answer that arrives
 * late see that the page began listening in the meantime.
 */
#include "src/shell/kept_events.hpp"

#include <utility>

namespace halvern {

KeptEvents::KeptEvents(Offer offer) : offer_(std::move(offer)), alive_(std::make_shared<KeptEvents*>(this)) {}

void KeptEvents::send(std::string name, std::string script) { offer(Event{std::move(name), std::move(script)}); }

void KeptEvents::page_listens(std::string_view name) {
  ++listens_;
  std::vector<Event> now;
  std::vector<Event> later;
  // One pass splits kept_ and keeps the order: with kept A, B, A and name A, both A events are
  // offered in order and B stays kept.
  for (Event& event : kept_) (event.name == name ? now : later).push_back(std::move(event));
  kept_ = std::move(later);
  for (Event& event : now) offer(std::move(event));
}

void KeptEvents::offer(Event event) {
  const std::uint64_t listens_before = listens_;
  // Copied first because the event is moved into the callback in the same call, and the order in
  // which arguments are evaluated is unspecified.
  const std::string script = event.script;
  offer_(script, [alive = std::weak_ptr<KeptEvents*>(alive_), event = std::move(event), listens_before](
                     bool taken) mutable {
    const auto self = alive.lock();
    if (!self || taken) return;
    KeptEvents& events = **self;
    // The page began listening while this was on its way: it may listen now.
    if (events.listens_ != listens_before) {
      events.offer(std::move(event));
      return;
    }
    events.kept_.push_back(std::move(event));
  });
}

}  // namespace halvern
