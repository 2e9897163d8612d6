#pragma once
// Events the page must not miss however early they come: before its document exists, before its
// scripts listen, while its web process starts again. Each is offered to the page, which answers
// whether a listener took it; one that none took is kept and offered again once the page listens
// to its name. One that was taken is never offered again, so a page loaded anew (a reload, a new
// web process) does not show it twice. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace halvern {

class KeptEvents {
 public:
  // Hands `script` to the page; `done` is told, now or later, whether a listener took it.
  using Offer = std::function<void(const std::string& script, std::function<void(bool taken)> done)>;

  explicit KeptEvents(Offer offer);
  KeptEvents(const KeptEvents&) = delete;
  KeptEvents& operator=(const KeptEvents&) = delete;

  // An event named `name` whose dispatch in the page is `script`: offered now, kept if not taken.
  void send(std::string name, std::string script);
  // The page has begun listening to `name`: what is kept for it is offered again, in order.
  void page_listens(std::string_view name);

 private:
  struct Event {
    std::string name;
    std::string script;
  };
  void offer(Event event);

  Offer offer_;
  std::vector<Event> kept_;
  std::uint64_t listens_ = 0;  // page_listens calls so far
  // Answers that come after this object is gone find nothing to keep the event in.
  std::shared_ptr<KeptEvents*> alive_;
};

}  // namespace halvern
