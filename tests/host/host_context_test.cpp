// The host context: scoped setters put back what was there before, nested or not.

#include <gtest/gtest.h>

#include "host/host_context.h"
#include "sim/host/sim_world.h"

namespace SkyrimVR_Korvane {
namespace {

const TrampolineInterface kTrampolines{};
const MessagingInterface kMessaging{};

TEST(HostContextTest, ScopedSettersRestoreWhatWasBefore) {
    sim::SimWorld outer;
    sim::SimWorld inner;
    ASSERT_EQ(HostIfAny(), nullptr);
    {
        ScopedHostContext useContext{{.pluginHandle = 7,
                                      .messaging = &kMessaging,
                                      .trampolines = &kTrampolines,
                                      .gameHost = &outer}};
        EXPECT_EQ(&Host(), &outer);
        EXPECT_EQ(HostPluginHandle(), 7u);
        {
            ScopedGameHost useInner{inner};
            EXPECT_EQ(&Host(), &inner);
            // The rest of the context stays.
            EXPECT_EQ(HostTrampolines(), &kTrampolines);
            EXPECT_EQ(HostMessaging(), &kMessaging);
        }
        EXPECT_EQ(&Host(), &outer);
    }
    EXPECT_EQ(HostIfAny(), nullptr);
    EXPECT_EQ(HostPluginHandle(), kNoPluginHandle);
    EXPECT_EQ(HostTrampolines(), nullptr);
}

}  // namespace
}  // namespace SkyrimVR_Korvane
