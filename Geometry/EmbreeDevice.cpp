/*
 * Ties an Embree device to the object's lifetime and makes its errors fatal.
 */
#include "Geometry/EmbreeDevice.h"

#include <QtGlobal>

namespace {

void reportError(void*, RTCError code, const char* message)
{
    qFatal("Embree error %d: %s", int(code), message ? message : "");
}

} // namespace

EmbreeDevice::EmbreeDevice()
    : device(rtcNewDevice(nullptr))
{
    // The error handler is not installed yet, so failed creation is checked by hand.
    if (!device)
        qFatal("Embree error %d: no device", int(rtcGetDeviceError(nullptr)));
    rtcSetDeviceErrorFunction(device, reportError, nullptr);
}

EmbreeDevice::~EmbreeDevice()
{
    rtcReleaseDevice(device);
}
