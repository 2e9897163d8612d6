// Events kept for the page, against a page whose answers the test gives by hand: the orders of
// answers and subscriptions that the real window cannot be made to show on demand.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "src/shell/kept_events.hpp"

namespace halvern {
namespace {

// What was offered to the page, each with the way to answer it.
struct FakePage {
  struct Offered {
    std::string script;
    std::function<void(bool)> answer;
  };
  std::vector<Offered> offered;

  KeptEvents::Offer offer() {
    return [this](const std::string& script, std::function<void(bool)> done) {
      offered.push_back({script, std::move(done)});
    };
  }
  std::vector<std::string> scripts() const {
    std::vector<std::string> all;
    for (const auto& o : offered) all.push_back(o.script);
    return all;
  }
};

using Scripts = std::vector<std::string>;

TEST(KeptEvents, KeptPerEventUntilTakenThenNeverOfferedAgain) {
  FakePage page;
  KeptEvents events(page.offer());
  events.send("stack-finished", "a");
  events.send("other", "x");
  events.send("stack-finished", "b");
  ASSERT_EQ(page.scripts(), (Scripts{"a", "x", "b"}));
  for (auto& o : page.offered) o.answer(false);  // nobody listens yet
  page.offered.clear();

  events.page_listens("stack-finished");
  EXPECT_EQ(page.scripts(), (Scripts{"a", "b"})) << "in order, and only those of the event";
  page.offered[0].answer(true);
  page.offered[1].answer(true);
  page.offered.clear();

  // A page loaded again listens anew: nothing taken comes back.
  events.page_listens("stack-finished");
  EXPECT_TRUE(page.offered.empty());
  events.page_listens("other");
  EXPECT_EQ(page.scripts(), (Scripts{"x"}));
}

// The page began listening after it had answered, but its answer arrived after its subscription:
// the event is offered again at once, not left waiting for a subscription that already came.
TEST(KeptEvents, AnEventRefusedWhileThePageBeganListeningIsOfferedAgain) {
  FakePage page;
  KeptEvents events(page.offer());
  events.send("stack-finished", "a");
  events.page_listens("stack-finished");
  ASSERT_EQ(page.scripts(), (Scripts{"a"}));
  page.offered[0].answer(false);
  ASSERT_EQ(page.scripts(), (Scripts{"a", "a"}));
  page.offered[1].answer(true);
  events.page_listens("stack-finished");
  EXPECT_EQ(page.offered.size(), 2u);
}

}  // namespace
}  // namespace halvern
