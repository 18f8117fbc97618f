#include "Installer/NSISPlugins/CodecCheck.h"

#include <gst/gst.h>

#include <initializer_list>

namespace codeccheck {

int RegisterIndeoCodec() {
    if (!gst_init_check(nullptr, nullptr, nullptr)) return 2;
    for (const char* element : {"jpegenc", "jpegdec", "avimux", "avidemux"}) {
        GstElementFactory* factory = gst_element_factory_find(element);
        if (!factory) return 2;
        gst_object_unref(factory);
    }
    return 0;
}

}  // namespace codeccheck
