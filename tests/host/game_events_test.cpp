// Event sinks as the game's event sources call them: through the receiver's slot in the sink's
// table of virtual routines, the slot after the destructor.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "game/menu_state.h"
#include "host/game_events.h"

namespace SkyrimVR_Korvane {
namespace {

// This compiler's ABI gives a virtual destructor two table entries (the complete and the
// deleting destructor); the game's receiver slot is the first one after them.
constexpr size_t kDestructorEntries = 2;

// A pointer to a virtual member holds one plus the byte offset of its slot in the table.
template <class Member>
size_t SlotOf(Member member) {
    struct Representation {
        uintptr_t slotOffsetPlusOne;
        ptrdiff_t thisAdjustment;
    };
    static_assert(sizeof(Member) == sizeof(Representation));
    Representation representation{};
    std::memcpy(&representation, &member, sizeof representation);
    return (representation.slotOffsetPlusOne - 1) / sizeof(void*);
}

TEST(EventSink, TheReceiverSitsInTheSlotAfterTheDestructor) {
    EXPECT_EQ(SlotOf(&EventSink<MenuOpenCloseEvent>::ReceiveEvent), kDestructorEntries);
}

TEST(EventSink, CallingTheReceiverSlotReachesThePluginsSink) {
    AllMenuEventHandler handler;
    EventSink<MenuOpenCloseEvent>* sink = &handler;
    using Receiver = EventResult (*)(EventSink<MenuOpenCloseEvent>*, const MenuOpenCloseEvent&,
                                     EventSource<MenuOpenCloseEvent>*);
    void* const* table = *reinterpret_cast<void* const* const*>(sink);
    const auto receive = reinterpret_cast<Receiver>(table[kDestructorEntries]);

    const MenuOpenCloseEvent opening{"MapMenu", true};
    EXPECT_EQ(receive(sink, opening, nullptr), EventResult::kContinue);
    EXPECT_TRUE(IsMenuOpen("MapMenu"));
}

}  // namespace
}  // namespace SkyrimVR_Korvane
