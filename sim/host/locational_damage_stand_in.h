#pragma once

#include <cstdint>

#include "sim/host/fake_game_image.h"

namespace SkyrimVR_Korvane::sim {

// Stands in for the Locational Damage VR plug-in, which hooks the same projectile-hit site: it
// writes its own six-byte branch there to code of its own, which notes the registers it was
// entered with and then performs the site's work (the six arguments and the call to the game's
// impact routine) before going on at the resume point, as that plug-in would.
class LocationalDamageStandIn {
public:
    // Where its branch's address cell lies: in its own memory near the image, or in the game's
    // padding just before the site (a negative displacement: the cell at site - 10).
    enum class CellPlacement { kOwnMemory, kBeforeSite };

    explicit LocationalDamageStandIn(FakeGameImage& image,
                                     CellPlacement placement = CellPlacement::kOwnMemory);

    // The address its branch leads to: what the plugin must read as directAddress.
    uintptr_t CodeAddress() const { return code_; }
    uintptr_t CellAddress() const { return cell_; }
    // The registers its code was last entered with, and how often it ran (calls).
    const SiteRegisters& Arrival() const { return *arrival_; }

private:
    uintptr_t code_ = 0;
    uintptr_t cell_ = 0;
    SiteRegisters* arrival_ = nullptr;
};

}  // namespace SkyrimVR_Korvane::sim
