#ifndef LUMEQ_HEAPPOLICY_H
#define LUMEQ_HEAPPOLICY_H

// What the C library does with memory freed at the top of its heap. The GL
// driver allocates and frees buffers of a few megabytes every frame; by
// default the C library gives such memory back to the system at each free,
// and the next frame takes it again, page fault by page fault. In the window
// that made the surface looks three times slower to draw (bench_frame_rate:
// the grey surface of the Cube scene at 30 frames/s instead of 86).
class HeapPolicy
{
public:
    // Keeps up to 64 MB of freed memory for the next frame. Call it once,
    // before the window is made.
    static void keepFreedMemory();
};

#endif
