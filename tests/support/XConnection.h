#ifndef LUMEQ_XCONNECTION_H
#define LUMEQ_XCONNECTION_H

#include <QByteArray>
#include <QProcess>

#include <xcb/xcb.h>

#include <vector>

// A connection to the test's X server, for tests that start the program in a
// process of its own and meet its window as a user and a window manager do.
class XConnection
{
public:
    XConnection();
    ~XConnection();

    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    bool ok() const;

    xcb_atom_t atom(const char* name);
    QByteArray property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type);

    // The mapped top-level window of process `pid` titled "Lumeq".
    xcb_window_t findMainWindow(qint64 pid);
    // The same, waited for while `process` runs; XCB_WINDOW_NONE when it
    // ends or `milliseconds` pass first.
    xcb_window_t waitForMainWindow(const QProcess& process, int milliseconds);

    // What a window manager sends when the user closes the window; false if
    // the server refused it.
    bool requestClose(xcb_window_t window);

    // The window's pixels as 32-bit words, empty when they cannot be read.
    std::vector<quint32> grab(xcb_window_t window, int& width, int& height);

private:
    xcb_connection_t* connection;
};

#endif
