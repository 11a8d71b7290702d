#include "game/game_knowledge.h"

#include <atomic>

namespace SkyrimVR_Korvane {
namespace {

// A published snapshot and the one it replaced. Snapshots are never freed: a reader on another
// thread may still hold a retired one, and they are few (handedness changes when a menu closes,
// the rest once at start-up) and small. Chaining them keeps every one reachable from the
// current one, so leak checkers see them in use.
struct PublishedKnowledge {
    GameKnowledge knowledge;
    const PublishedKnowledge* retired;
};

const PublishedKnowledge initialKnowledge{GameKnowledge{}, nullptr};
std::atomic<const PublishedKnowledge*> current{&initialKnowledge};

}  // namespace

const GameKnowledge& Knowledge() {
    return current.load(std::memory_order_acquire)->knowledge;
}

bool PublishKnowledge(const GameKnowledge& was, const GameKnowledge& next) {
    const PublishedKnowledge* expected = current.load(std::memory_order_acquire);
    if (&expected->knowledge != &was) {
        return false;
    }
    const auto* published = new PublishedKnowledge{next, expected};
    if (current.compare_exchange_strong(expected, published, std::memory_order_acq_rel)) {
        return true;
    }
    delete published;  // never seen by anyone
    return false;
}

void ResetKnowledge() {
    UpdateKnowledge([](GameKnowledge& knowledge) { knowledge = GameKnowledge{}; });
}

}  // namespace SkyrimVR_Korvane
