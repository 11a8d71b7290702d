#pragma once

// The game's own event sources, found in the game's memory of runtime 1.4.15: the script event
// source holder's hit, equip, container-changed and quest-stage sources, the menu manager's
// open/close source, and the game's heap on which their sink arrays grow.

#include <cstddef>
#include <cstdint>

#include "host/game_events.h"

namespace SkyrimVR_Korvane::backend {

// The holder's four sources, answered by the game's own routine; all null while the game has no
// holder.
GameEventSources ReadScriptEventSources(uintptr_t imageBase);
// The menu manager's open/close source; null while the game has no menu manager.
EventSource<MenuOpenCloseEvent>* ReadMenuOpenCloseSource(uintptr_t imageBase);
// True when the record at `source` reads as an event source: every byte of it readable, each of
// its three sink arrays within its capacity, a bounded capacity with its entries readable, and
// its notifying flag a truth value. A sink is added only to such a source: an
// offset that misses the source would have the plugin write into a neighbouring record.
bool IsEventSource(const void* source);

// Makes the sources' sink arrays grow on the game's heap (its memory manager's allocate and
// deallocate), since the game reallocates and frees them itself. Call before any sink is added.
void UseGameHeap(uintptr_t imageBase);

}  // namespace SkyrimVR_Korvane::backend
