// What os_get_info reports on a real GL context: the renderer, the vendor and
// the GL version of the device's context as the one video adapter.
#include <gtest/gtest.h>

#include <string>

#include "Files/Function/Vovo_Functions.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Value/Value.h"
#include "GraphicsGpu/GlTestDevice.h"

namespace {

class GlPlatformAdapter : public testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(GlTest_StartDevice(64, 48)); }
    void TearDown() override {
        GlTest_StopDevice();
        DS_FreeAll();
    }
    static const Value* Entry(int32_t map, const char* key) {
        Value k;
        Value_SetString(&k, key);
        const DSMapEntry* e = DS_GetMap(map)->Find(&k);
        Value_Free(&k);
        return e ? &e->value : nullptr;
    }
};

TEST_F(GlPlatformAdapter, platform_AdapterInfoNamesTheContextsRenderer) {
    const int32_t map = Vovo_GetVideoAdapterInfo();
    ASSERT_NE(DS_GetMap(map), nullptr);
    const Value* name = Entry(map, "video_adapter_0_name");
    ASSERT_NE(name, nullptr);
    ASSERT_EQ(name->Kind(), VALUE_STRING);
    EXPECT_FALSE(std::string(name->str ? name->str : "").empty());
    ASSERT_NE(Entry(map, "video_adapter_0_device_name"), nullptr);
    const Value* high = Entry(map, "video_adapter_0_driver_version_high");
    ASSERT_NE(high, nullptr);
    EXPECT_GE(high->real, 3);  // the device needs GL 3.3 or later
    EXPECT_EQ(Entry(map, "video_adapter_1_name"), nullptr);
    EXPECT_EQ(Vovo_GetBackBufferWidth(), 64);
    EXPECT_EQ(Vovo_GetBackBufferHeight(), 48);
}

}  // namespace
