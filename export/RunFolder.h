#ifndef LUMEQ_RUNFOLDER_H
#define LUMEQ_RUNFOLDER_H

#include <QString>

// The folder a run writes its frames into, made ready before the first: it
// is created, with any folders missing above it, if it is not there, and
// refused if it holds anything, unless the run is to replace an earlier
// run's files (RunExporter::isRunFile). Those then go, never through a link,
// and every other file stays.
class RunFolder
{
public:
    enum class Result
    {
        Ready,
        Refused, // not a folder, or not empty and not to be replaced
        Failed,  // it could not be created or an earlier run's file removed
    };

    // Makes `path` ready for a run; unless Ready, `error` says why in one
    // line. `overwriteHint` names how the user asks for replacing
    // ("--overwrite"), for the line that refuses a folder that is not empty.
    static Result prepare(const QString& path, bool overwrite, const QString& overwriteHint, QString& error);
};

#endif
