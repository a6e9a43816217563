#ifndef LUMEQ_EMBREEDEVICE_H
#define LUMEQ_EMBREEDEVICE_H

#include <embree3/rtcore.h>

// Owns an Embree device. Embree reports misuse and exhausted memory
// through the device; either stops the program with Embree's message.
class EmbreeDevice
{
public:
    EmbreeDevice();
    ~EmbreeDevice();
    EmbreeDevice(const EmbreeDevice&) = delete;
    EmbreeDevice& operator=(const EmbreeDevice&) = delete;

    RTCDevice handle() const { return device; }

private:
    RTCDevice device;
};

#endif
