#ifndef LUMEQ_HEADLESSRUN_H
#define LUMEQ_HEADLESSRUN_H

#include "export/ExportFormats.h"
#include "scene/ScenePreset.h"

#include <QString>
#include <QStringList>

// A run without a window (--headless): builds one scene as the window
// would, tilts its liquid, steps it (StepSchedule: a fixed step or as long
// as the liquid allows) and writes every few steps or every 1 / fps seconds
// of liquid into a folder (RunExporter), with progress on standard error.
class HeadlessRun
{
public:
    struct Settings
    {
        ScenePreset preset;  // the scene, with its particle count
        int steps = 0;         // 0: run `seconds` instead
        double seconds = 0.0;  // seconds of liquid to run, when steps is 0
        int every = 1;       // write the steps that are multiples of this, step 0 included
        double fps = 0.0;    // write a frame every 1 / fps seconds of liquid instead; 0: by every
        float dt = 0.0f;     // seconds; 0: as long as the liquid allows (the scene's longest step, or its CFL step)
        float tilt = 0.0f;   // degrees about z, applied once at the start
        bool surface = false;  // the surface PLY
        ExportFormats formats;
        int threads = 0;     // 0: as many as OpenMP picks
        float pourRate = 0.0f;     // particles per second of liquid time; 0: no pouring
        float pourSeconds = 0.0f;  // how long the tap stays open; 0: the whole run
        int maxParticles = 0;      // the cap on pouring; 0: four times the starting count
        bool overwrite = false;
        QString out;
    };

    explicit HeadlessRun(const Settings& settings);

    // The whole run. Returns the exit status: 0 done, 1 a file or folder
    // could not be written or the liquid blew up (the complete frames
    // before it stay), 2 the output folder is not one to write into.
    int run();

private:
    // Makes sure the output folder exists and holds none of a run's files;
    // returns an exit status, 0 if the run may go on.
    int prepareFolder();
    // Removes the folders prepareFolder() created, deepest first.
    void removeCreatedFolders();

    Settings settings;
    // Folders created for the run, outermost first.
    QStringList createdFolders;
};

#endif
