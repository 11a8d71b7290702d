// The backend's setting reads over raw bytes laid out as the game lays them out: the three
// collection globals at their 1.4.15 addresses, a setting's value at 0x08 and name at 0x10, the
// INI lists and the game settings' map at 0x118. Offsets are literal here, so a moved field fails.

#include "backend/game_settings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "backend/guarded_reads.h"
#include "runtime/platform.h"

namespace SkyrimVR_Korvane::backend {
namespace {

// A game image big enough for the globals; its pages are touched only where written.
class RawGameImage {
public:
    static constexpr size_t kSize = 0x3200000;
    RawGameImage() {
        base_ = platform::AllocatePages(kSize, platform::PageAccess::kReadWrite);
        EXPECT_NE(base_, nullptr);
    }
    ~RawGameImage() { platform::ReleasePages(base_, kSize); }
    uintptr_t Base() const { return reinterpret_cast<uintptr_t>(base_); }
    void Point(uintptr_t offset, const void* collection) {
        std::memcpy(static_cast<uint8_t*>(base_) + offset, &collection, sizeof collection);
    }

private:
    void* base_ = nullptr;
};

template <class T>
void Put(std::vector<uint8_t>& bytes, size_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// A Setting: table 0x00, value 0x08, name 0x10.
std::vector<uint8_t> RawSetting(const char* name, uint32_t valueBits) {
    std::vector<uint8_t> bytes(0x18);
    Put(bytes, 0x08, valueBits);
    Put(bytes, 0x10, name);
    return bytes;
}

uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Everything lowercased and summed: the map's own hash here, answered through its slot 1.
KORVANE_GAME_CALL uint32_t RawGetBucket(const uint8_t* map, const char* key) {
    uint32_t sum = 0;
    for (; *key != '\0'; ++key) {
        sum += static_cast<uint32_t>(std::tolower(static_cast<unsigned char>(*key)));
    }
    uint32_t buckets;
    std::memcpy(&buckets, map + 0x08, sizeof buckets);
    return sum % buckets;
}

KORVANE_GAME_CALL bool RawCompare(const uint8_t*, const char* lhs, const char* rhs) {
    for (; *lhs != '\0' && *rhs != '\0'; ++lhs, ++rhs) {
        if (std::tolower(static_cast<unsigned char>(*lhs)) !=
            std::tolower(static_cast<unsigned char>(*rhs))) {
            return false;
        }
    }
    return *lhs == *rhs;
}

const void* const kRawMapTable[] = {nullptr, reinterpret_cast<const void*>(&RawGetBucket),
                                    reinterpret_cast<const void*>(&RawCompare)};

TEST(GameSettings, ReadsTheGamesCollectionsAtTheGamesAddresses) {
    RawGameImage image;

    std::vector<uint8_t> swimBreath = RawSetting("fActorSwimBreathBase", Bits(20.0f));
    std::vector<uint8_t> other = RawSetting("iSomeCount", 7);
    // The game settings: a map at 0x118 (table, bucket count 0x08, buckets 0x10); each item is
    // next 0x00, key 0x08, setting 0x10. Both settings share bucket 0 of a one-bucket map.
    std::vector<uint8_t> itemOther(0x18), itemSwim(0x18);
    Put(itemSwim, 0x00, itemOther.data());
    Put(itemSwim, 0x08, "fActorSwimBreathBase");
    Put(itemSwim, 0x10, swimBreath.data());
    Put(itemOther, 0x08, "iSomeCount");
    Put(itemOther, 0x10, other.data());
    const void* buckets[1] = {itemSwim.data()};
    std::vector<uint8_t> gameCollection(0x138);
    Put(gameCollection, 0x118, kRawMapTable);
    Put(gameCollection, 0x120, uint32_t{1});
    Put(gameCollection, 0x128, buckets);
    Put(gameCollection, 0x130, uint32_t{2});
    image.Point(0x2F8A780, gameCollection.data());

    // The INI collections: a list whose head entry (setting 0x118, next 0x120) lives in the
    // collection. The left-handed mode is only in the preferences; the INI collection's own
    // entry shadows the preferences' for the same name.
    std::vector<uint8_t> leftHanded = RawSetting("bLeftHandedMode:VRInput", 1);
    std::vector<uint8_t> shadowed = RawSetting("fShared:Section", Bits(1.5f));
    std::vector<uint8_t> preferred = RawSetting("fShared:Section", Bits(9.0f));
    std::vector<uint8_t> iniCollection(0x128), iniPrefCollection(0x128), prefEntry(0x10);
    Put(iniCollection, 0x118, shadowed.data());
    Put(iniPrefCollection, 0x118, preferred.data());
    Put(iniPrefCollection, 0x120, prefEntry.data());
    Put(prefEntry, 0x00, leftHanded.data());
    image.Point(0x3175FE0, iniCollection.data());
    image.Point(0x30C3B18, iniPrefCollection.data());

    struct Case {
        bool ini;
        const char* name;
        double expected;
    };
    const Case cases[] = {
        {false, "fActorSwimBreathBase", 20.0},
        {false, "FACTORSWIMBREATHBASE", 20.0},  // the game ignores letter case
        {false, "iSomeCount", 7.0},
        {false, "fMissing", -1.0},
        {true, "bLeftHandedMode:VRInput", 1.0},
        {true, "fShared:Section", 1.5},
        {true, "bMissing:VRInput", -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(
            c.ini ? ReadIniSetting(image.Base(), c.name) : ReadGameSetting(image.Base(), c.name),
            c.expected);
    }
}

TEST(GameSettings, CollectionsTheGameHasNotMadeYetReadAsMissing) {
    RawGameImage image;
    EXPECT_DOUBLE_EQ(ReadGameSetting(image.Base(), "fActorSwimBreathBase"), -1.0);
    EXPECT_DOUBLE_EQ(ReadIniSetting(image.Base(), "bLeftHandedMode:VRInput"), -1.0);
}

TEST(GameSettings, ValuesAreTypedByTheNamesFirstLetter) {
    struct Case {
        const char* name;
        uint32_t bits;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"bFlag", 0x100, 0.0},  // a bool is the low byte only
        {"bFlag", 0x01, 1.0},        {"iCount", 0xFFFFFFFF, -1.0},
        {"fValue", Bits(2.5f), 2.5}, {"rColour", 0x12345600, 0x123456},
        {"aIdentifier", 77, 77.0},   {"sText", 0, std::nullopt},
        {"", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = RawSetting(c.name, c.bits);
        EXPECT_EQ(SettingNumber(*reinterpret_cast<const Setting*>(bytes.data())), c.expected);
    }
}

// A collection torn down or misread: entries into pages no longer mapped, a list that loops on
// itself, a bucket holding garbage. Each reads as missing, without a fault.
TEST(GameSettings, GarbageInTheCollectionsReadsAsMissingWithoutAFault) {
    InstallGuardedReads();
    RawGameImage image;
    void* given = platform::AllocatePages(0x1000, platform::PageAccess::kReadWrite);
    ASSERT_NE(given, nullptr);
    platform::ReleasePages(given, 0x1000);

    // The INI list: its head's setting is unmapped, its next entry is itself.
    std::vector<uint8_t> iniCollection(0x128);
    Put(iniCollection, 0x118, given);
    Put(iniCollection, 0x120, iniCollection.data() + 0x118);
    image.Point(0x3175FE0, iniCollection.data());
    // The preferences: the head's next entry is unmapped.
    std::vector<uint8_t> prefCollection(0x128);
    Put(prefCollection, 0x120, given);
    image.Point(0x30C3B18, prefCollection.data());
    // The game settings' map: its one bucket holds a non-canonical pointer.
    const void* buckets[1] = {reinterpret_cast<const void*>(uintptr_t{0xA5A5A5A5A5A5A5A5})};
    std::vector<uint8_t> gameCollection(0x138);
    Put(gameCollection, 0x118, kRawMapTable);
    Put(gameCollection, 0x120, uint32_t{1});
    Put(gameCollection, 0x128, buckets);
    image.Point(0x2F8A780, gameCollection.data());

    EXPECT_DOUBLE_EQ(ReadIniSetting(image.Base(), "bLeftHandedMode:VRInput"), -1.0);
    EXPECT_DOUBLE_EQ(ReadGameSetting(image.Base(), "fActorSwimBreathBase"), -1.0);
}

}  // namespace
}  // namespace SkyrimVR_Korvane::backend
