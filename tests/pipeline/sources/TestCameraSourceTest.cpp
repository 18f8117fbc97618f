#include "pipeline/TestCameraSource.h"

#include <gst/gst.h>

#include <gtest/gtest.h>

#include "pipeline/GraphMgr.h"

TEST(TestCameraSource, ListsTheNamedCamerasAndMakesTheirPatterns) {
    gst_init(nullptr, nullptr);
    CTestCameraSource source(" Test Cam=smpte;Cam B=ball;;=snow;Dead=fail;Plain");
    const std::vector<VideoDeviceEntry> entries = source.ListVideoDevices();
    std::vector<std::string> names;
    for (const VideoDeviceEntry& entry : entries) names.push_back(entry.friendlyName);
    EXPECT_EQ(names, (std::vector<std::string>{"Test Cam", "Cam B", "Dead", "Plain"}));

    struct Case {
        size_t entry;
        const char* pattern;  // null: no element
    } cases[] = {{0, "smpte"}, {1, "ball"}, {2, nullptr}, {3, "smpte"}};
    for (const Case& c : cases) {
        GstElement* element = entries[c.entry].moniker->CreateSourceElement();
        if (!c.pattern) {
            EXPECT_EQ(element, nullptr) << c.entry;
            continue;
        }
        ASSERT_NE(element, nullptr) << c.entry;
        gst_object_ref_sink(element);
        int pattern = -1;
        g_object_get(element, "pattern", &pattern, nullptr);
        GEnumClass* patterns = G_ENUM_CLASS(g_type_class_ref(G_PARAM_SPEC_VALUE_TYPE(
            g_object_class_find_property(G_OBJECT_GET_CLASS(element), "pattern"))));
        EXPECT_STREQ(g_enum_get_value(patterns, pattern)->value_nick, c.pattern) << c.entry;
        g_type_class_unref(patterns);
        gst_object_unref(element);
    }

    // Through the program's device list: the names as the cameras list shows them.
    CGraphMgr::SetVideoDeviceSource(std::make_shared<CTestCameraSource>("Test Cam=smpte;Cam B=ball"));
    std::vector<VideoInputDevice> devices;
    ASSERT_EQ(CGraphMgr::EnumerateVideoInputDevices(devices), kOk);
    CGraphMgr::SetVideoDeviceSource(nullptr);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[1].name, "Cam B");
}
