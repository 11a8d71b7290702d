// What the built-in backend's reads cost on the game's thread, over a world laid out as the game
// lays out its own: the reads a hit on the player makes (the attacker, its race and body parts,
// the struck node and where it is, the rig's arms and headset, the weapon) and the reads of a
// projectile's impact (the projectile, its first impact and material, the player's hands). Every
// read goes through the guarded loads and every table slot through its code check, so this is what
// those checks cost.

#include <benchmark/benchmark.h>

#include "backend/game_backend.h"
#include "host/hit_records.h"
#include "host/projectile_records.h"
#include "sim/host/sim_world.h"

namespace SkyrimVR_Korvane {
namespace {

constexpr FormId kBandit = 0xFF000200;
constexpr FormId kBanditBase = 0x2001;
constexpr FormId kNordRace = 0x13746;
constexpr FormId kNordParts = 0x1D;
constexpr FormId kSword = 0x12EB7;
constexpr FormId kMaterial = 0x3A;
constexpr FormId kImpacts = 0x3B;

struct LaidWorld {
    sim::SimWorld world;
    FormHandle projectile = nullptr;

    LaidWorld() {
        world.PlacePlayer({0, 0, 0}, 0);
        world.AddBodyPartData(kNordParts, {sim::BodyPartSpec{"Head", "NPC Head [Head]"},
                                           sim::BodyPartSpec{"Torso", "NPC Spine2 [Spn2]"}});
        world.AddRace(kNordRace, kNordParts);
        world.AddForm(kBanditBase, FormType::kNpc);
        world.SetFullName(kBanditBase, "Bandit");
        world.AddWeapon(kSword, 1, "Iron Sword");
        sim::ActorSpec bandit;
        bandit.base = kBanditBase;
        bandit.race = kNordRace;
        bandit.rightHand = kSword;
        world.PlaceActor(kBandit, {0, 100, 0}, 180, bandit);
        world.AddImpactDataSet(kImpacts);
        world.AddForm(kMaterial, FormType::kMaterialType);
        sim::ProjectileSpec arrow;
        arrow.weapon = kSword;
        arrow.shooter = kBandit;
        arrow.node = "NPC Head [Head]";
        arrow.material = kMaterial;
        arrow.materialRelated = kImpacts;
        projectile = world.AddProjectile(arrow);
        world.EnableGameMemory();
    }
};

LaidWorld& World() {
    static LaidWorld* laid = new LaidWorld();
    return *laid;
}

backend::GameBackend& Backend() {
    static backend::GameBackend* backend = new backend::GameBackend(
        {World().world.Image().Base(), sim::FakeGameImage::kSize, "", nullptr});
    return *backend;
}

void BM_HitReadsInGameMemory(benchmark::State& state) {
    backend::GameBackend& backend = Backend();
    const FormHandle attacker = backend.LookupForm(kBandit);
    const FormHandle player = backend.LookupForm(kPlayerFormId);
    if (attacker == nullptr || backend.GetRace(attacker) == nullptr) {
        state.SkipWithError("the laid-out bandit was not read");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(backend.IsActor(attacker));
        const FormHandle parts = backend.GetBodyPartData(backend.GetRace(attacker));
        for (uint32_t part = 0; part < kBodyPartCount; ++part) {
            benchmark::DoNotOptimize(backend.GetBodyPart(parts, part));
        }
        const NodeHandle head = backend.FindNode(backend.GetRootNode(player), "NPC Head [Head]");
        benchmark::DoNotOptimize(backend.GetWorldTransform(head));
        benchmark::DoNotOptimize(backend.GetReferencePosition(attacker));
        // Which arm the blow is nearer, and the headset's height.
        for (const uint32_t entry : {RigNode::kLeftArm, RigNode::kRightArm, RigNode::kHmd}) {
            benchmark::DoNotOptimize(backend.GetWorldTransform(backend.GetPlayerRigNode(entry)));
        }
        benchmark::DoNotOptimize(backend.GetWeapon(backend.GetEquippedObject(attacker, false)));
        benchmark::DoNotOptimize(backend.GetFullName(backend.GetActorBase(attacker)));
    }
}
BENCHMARK(BM_HitReadsInGameMemory)->Unit(benchmark::kMicrosecond);

void BM_ProjectileImpactReadsInGameMemory(benchmark::State& state) {
    backend::GameBackend& backend = Backend();
    const auto* laid = World().world.GameMemory()->RecordOf(World().projectile);
    const auto projectile = static_cast<FormHandle>(laid);
    const auto view = backend.GetProjectile(projectile);
    if (!view || !view->firstImpact || view->firstImpact->material == nullptr) {
        state.SkipWithError("the laid-out projectile was not read");
        return;
    }
    for (auto _ : state) {
        const auto read = backend.GetProjectile(projectile);
        benchmark::DoNotOptimize(backend.GetWorldTransform(read->firstImpact->node));
        benchmark::DoNotOptimize(backend.GetPlayerHandsForImpact());
        benchmark::DoNotOptimize(backend.GetWeaponTypeOf(read->weapon));
    }
}
BENCHMARK(BM_ProjectileImpactReadsInGameMemory)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace SkyrimVR_Korvane

BENCHMARK_MAIN();
