/*
 * Talks to the X server over one xcb connection, held from constructor to destructor, and waits
 * for the reply to each query. The search for the main window combines the atom and property
 * lookups over the root's children, and the waiting variant repeats it while the process runs. xcb
 * allocates replies with malloc, so they are freed here once the needed values are copied out.
 */
#include "XConnection.h"

#include <QElapsedTimer>
#include <QThread>

#include <cstdlib>
#include <cstring>

// xcb_connect returns an object even when it fails, so failure shows only through ok(), and the
// destructor can disconnect either way.
XConnection::XConnection()
    : connection(xcb_connect(nullptr, nullptr))
{
}

XConnection::~XConnection()
{
    xcb_disconnect(connection);
}

bool XConnection::ok() const
{
    return xcb_connection_has_error(connection) == 0;
}

xcb_atom_t XConnection::atom(const char* name)
{
    // The 0 asks the server to create a name it does not know yet, so XCB_ATOM_NONE means the
    // request failed.
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

QByteArray XConnection::property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    // The length counts 32-bit units: at most 4096 bytes come back, and a longer value is cut. A
    // property that is absent or of another type gives an empty array.
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, name, type, 0, 1024), nullptr);
    QByteArray value;
    if (reply) {
        value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
        std::free(reply);
    }
    return value;
}

xcb_window_t XConnection::findMainWindow(qint64 pid)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (!tree)
        return XCB_WINDOW_NONE;
    const xcb_atom_t pidAtom = atom("_NET_WM_PID");
    const xcb_atom_t nameAtom = atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    xcb_window_t found = XCB_WINDOW_NONE;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && found == XCB_WINDOW_NONE; ++i) {
        const QByteArray pidValue = property(children[i], pidAtom, XCB_ATOM_CARDINAL);
        // The size is tested first, so a window without the property is skipped before its four
        // bytes are read.
        if (pidValue.size() != 4 || *reinterpret_cast<const quint32*>(pidValue.constData()) != quint32(pid))
            continue;
        if (property(children[i], nameAtom, utf8) != QByteArray("Lumeq"))
            continue;
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, children[i]), nullptr);
        // The reply is null if the window vanished since the tree was queried.
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            found = children[i];
        std::free(attributes);
    }
    std::free(tree);
    return found;
}

xcb_window_t XConnection::waitForMainWindow(const QProcess& process, int milliseconds)
{
    QElapsedTimer patience;
    patience.start();
    xcb_window_t window = XCB_WINDOW_NONE;
    while (window == XCB_WINDOW_NONE && patience.elapsed() < milliseconds && process.state() == QProcess::Running) {
        // Sleeping comes before searching: a limit of 250 searches at about 100, 200 and 300 ms,
        // and a limit of 0 never searches.
        QThread::msleep(100);
        window = findMainWindow(process.processId());
    }
    return window;
}

bool XConnection::requestClose(xcb_window_t window)
{
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof(event));
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // Wait until the server has handled the request: a connection closed
    // right after a flush may lose it, and the program then never sees a close.
    xcb_generic_error_t* error = xcb_request_check(
        connection,
        xcb_send_event_checked(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event)));
    const bool sent = error == nullptr;
    std::free(error);
    return sent;
}

std::vector<quint32> XConnection::grab(xcb_window_t window, int& width, int& height)
{
    std::vector<quint32> pixels;
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    if (!geometry)
        return pixels;
    // Set before the image is fetched, so the size may be filled in while the result is still
    // empty.
    width = geometry->width;
    height = geometry->height;
    std::free(geometry);
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, uint16_t(width), uint16_t(height), ~0u),
        nullptr);
    if (!image)
        return pixels;
    if (image->depth == 24 && xcb_get_image_data_length(image) == width * height * 4) {
        const quint32* data = reinterpret_cast<const quint32*>(xcb_get_image_data(image));
        pixels.assign(data, data + width * height);
        // The top byte is padding at depth 24; clearing it turns 0xff102030 into 0x102030, so
        // pixels compare by colour alone.
        for (quint32& pixel : pixels)
            pixel &= 0xffffffu;
    }
    std::free(image);
    return pixels;
}
