#ifndef LUMEQ_DISPLAYCHECK_H
#define LUMEQ_DISPLAYCHECK_H

// Tells before QApplication exists whether Qt's X11 platform could open its
// display. Without one Qt aborts with a core dump; the program would rather
// say what is missing and exit.
class DisplayCheck
{
public:
    // The display Qt would use: "-display NAME" on the command line, else
    // $DISPLAY. Null when there is none.
    static const char* displayName(int argc, char** argv);

    // True when Qt would pick its X11 platform: neither "-platform NAME" nor
    // QT_QPA_PLATFORM asks for another one.
    static bool usesX11(int argc, char** argv);

    // True when the X server named by `name` accepts a connection.
    static bool canConnect(const char* name);

    // True unless the program is bound to need an X11 display and has none.
    static bool displayUsable(int argc, char** argv);
};

#endif
