/*
 * Works out from the arguments and the environment which platform and display Qt would take, and
 * tries that display with a plain XCB connection. displayUsable() joins the steps: another
 * platform than X11 passes without a connection being tried.
 */
#include "app/DisplayCheck.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

// The last argument is never matched as an option, since no value could follow it.
static const char* optionValue(int argc, char** argv, const char* option)
{
    // Qt accepts both "-option" and "--option".
    for (int i = 1; i + 1 < argc; ++i) {
        const char* argument = argv[i];
        if (argument[0] == '-' && argument[1] == '-')
            ++argument;
        if (std::strcmp(argument, option) == 0)
            return argv[i + 1];
    }
    return nullptr;
}

const char* DisplayCheck::displayName(int argc, char** argv)
{
    const char* name = optionValue(argc, argv, "-display");
    if (!name)
        name = std::getenv("DISPLAY");
    // An empty name counts as no display, which canConnect() then answers with false.
    if (name && name[0] == '\0')
        return nullptr;
    return name;
}

bool DisplayCheck::usesX11(int argc, char** argv)
{
    const char* platform = optionValue(argc, argv, "-platform");
    if (!platform)
        platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || platform[0] == '\0')
        return true;
    // "xcb:option=value" still names the X11 platform.
    return std::strncmp(platform, "xcb", 3) == 0 && (platform[3] == '\0' || platform[3] == ':');
}

bool DisplayCheck::canConnect(const char* name)
{
    if (!name)
        return false;
    xcb_connection_t* connection = xcb_connect(name, nullptr);
    // xcb_connect() returns an object even when it fails, so the error code is what tells, and the
    // object is released either way.
    const bool connected = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return connected;
}

bool DisplayCheck::displayUsable(int argc, char** argv)
{
    if (!usesX11(argc, argv))
        return true;
    return canConnect(displayName(argc, argv));
}
