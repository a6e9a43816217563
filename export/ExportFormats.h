#ifndef LUMEQ_EXPORTFORMATS_H
#define LUMEQ_EXPORTFORMATS_H

#include <QString>

// Which kinds of file a run writes per frame: .vtp for ParaView, .ply for
// Blender's mesh importer, .vdb volumes and points for Blender and Houdini.
// Written on the command line as a comma-separated list, "vtp,ply,vdb".
struct ExportFormats
{
    bool vtp = true;
    bool ply = true;
    bool vdb = false;

    // The set written when none is chosen.
    static ExportFormats defaults() { return ExportFormats(); }

    // Reads a list such as "vtp,vdb" (case does not matter, repeats are
    // allowed). On a name that is not a format, or an empty list, returns
    // false and says why in `error`.
    static bool parse(const QString& text, ExportFormats& formats, QString& error);

    // "vtp,ply" and the like, in that fixed order.
    QString names() const;

    bool operator==(const ExportFormats& other) const
    {
        return vtp == other.vtp && ply == other.ply && vdb == other.vdb;
    }
    bool operator!=(const ExportFormats& other) const { return !(*this == other); }
};

#endif
