// The backend against records laid out byte by byte where the game's published layouts put their
// fields, not through any constant of the project's: a fact transcribed wrongly on both sides of
// the simulated game agrees with itself, and only a literal layout shows it.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "backend/game_backend.h"
#include "runtime/platform.h"
#include "sim/host/sim_world.h"
#include "tests/support/literal_record.h"

namespace SkyrimVR_Korvane {
namespace {

template <size_t Size>
using Bytes = testing::LiteralRecord<Size>;

class GameRecordFacts : public ::testing::Test {
protected:
    sim::SimWorld world_;
    // The simulated image only gives the backend the game's string cache to call.
    backend::GameBackend backend_{{world_.Image().Base(), sim::FakeGameImage::kSize, "", nullptr}};
};

// What each slot of the node's table answers: the slot a search by name calls is the only one
// that answers the node found.
Bytes<0x40> foundNode;
KORVANE_GAME_CALL const void* AnswerFound(const void*, const void*) {
    return foundNode.Address();
}
KORVANE_GAME_CALL const void* AnswerOtherSlot(const void*, const void*) {
    return nullptr;
}

// VR's NiAVObject has ApplyLocalTransformToWorld after UpdateControllers (25), so the search by
// name is slot 2B (commonlibvr N/NiAVObject.h, VR branch; sksevr NiObjects.h).
TEST_F(GameRecordFacts, ANodeIsSearchedByNameThroughSlot2B) {
    const void* table[0x40];
    for (const void*& slot : table) {
        slot = reinterpret_cast<const void*>(&AnswerOtherSlot);
    }
    table[0x2B] = reinterpret_cast<const void*>(&AnswerFound);
    Bytes<0x140> root;
    root.Put(0x00, &table[0]);

    const NodeHandle found =
        backend_.FindNode(static_cast<NodeHandle>(root.Address()), "NPC Head [Head]");
    EXPECT_EQ(found, static_cast<NodeHandle>(foundNode.Address()));
}

// An impact's material is a BGSMaterialType, form type 63 (MATT); 7E is BGSMaterialObject
// (commonlibvr F/FormTypes.h; sksevr GameForms.h kFormType_MaterialType).
TEST_F(GameRecordFacts, AProjectilesImpactNamesAMaterialTypeOfFormType63) {
    Bytes<0x60> impactDataSet;
    impactDataSet.Put<uint8_t>(0x1A, 0x65);  // IPDS
    struct Case {
        const char* name;
        uint8_t materialType;
        bool recognised;
    };
    const Case cases[] = {
        {"a material type (MATT)", 0x63, true},
        {"a material object (MATO) is none", 0x7E, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Bytes<0x60> material;
        material.Put<uint8_t>(0x1A, row.materialType);  // TESForm::formType
        material.Put(0x48, impactDataSet.Address());    // ::havokImpactDataSet
        Bytes<0x50> impact;
        impact.Put(0x28, material.Address());  // ImpactData::material
        Bytes<0x200> projectile;
        projectile.Put<uint8_t>(0x1A, 0x3F);     // a missile (PMIS)
        projectile.Put(0x98, impact.Address());  // impacts' head item

        const auto view = backend_.GetProjectile(static_cast<FormHandle>(projectile.Address()));
        ASSERT_TRUE(view.has_value());
        ASSERT_TRUE(view->firstImpact.has_value());
        EXPECT_EQ(view->firstImpact->material,
                  row.recognised ? static_cast<FormHandle>(material.Address()) : nullptr);
        EXPECT_EQ(view->firstImpact->materialRelated,
                  row.recognised ? static_cast<FormHandle>(impactDataSet.Address()) : nullptr);
    }
}

}  // namespace
}  // namespace SkyrimVR_Korvane
