#include <gtest/gtest.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <vector>

// Runs the built program as a user would: its own process on the test's X
// display, closed through the window manager protocol.

namespace {

// Guards against a hung program; far longer than any start-up needs.
const int patienceMilliseconds = 120000;

class XConnection
{
public:
    XConnection() : connection(xcb_connect(nullptr, nullptr)) {}
    ~XConnection() { xcb_disconnect(connection); }

    bool ok() const { return xcb_connection_has_error(connection) == 0; }

    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    }

    QByteArray property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
    {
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

    // The mapped top-level window of process `pid` titled "Lumeq".
    xcb_window_t findMainWindow(qint64 pid)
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
            if (pidValue.size() != 4 || *reinterpret_cast<const quint32*>(pidValue.constData()) != quint32(pid))
                continue;
            if (property(children[i], nameAtom, utf8) != QByteArray("Lumeq"))
                continue;
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, children[i]), nullptr);
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                found = children[i];
            std::free(attributes);
        }
        std::free(tree);
        return found;
    }

    // What a window manager sends when the user closes the window.
    void requestClose(xcb_window_t window)
    {
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof(event));
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(connection);
    }

    // The window's pixels as 32-bit words, empty when they cannot be read.
    std::vector<quint32> grab(xcb_window_t window, int& width, int& height)
    {
        std::vector<quint32> pixels;
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
        if (!geometry)
            return pixels;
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
            for (quint32& pixel : pixels)
                pixel &= 0xffffffu;
        }
        std::free(image);
        return pixels;
    }

private:
    xcb_connection_t* connection;
};

QProcessEnvironment environmentWithout(std::initializer_list<const char*> names)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : names)
        environment.remove(QString::fromLatin1(name));
    return environment;
}

// Pixels of the left half (the view) that differ between two grabs.
int changedViewPixels(const std::vector<quint32>& a, const std::vector<quint32>& b, int width, int height)
{
    int changed = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x)
            changed += a[size_t(y) * width + x] != b[size_t(y) * width + x];
    return changed;
}

int distinctViewColours(const std::vector<quint32>& pixels, int width, int height)
{
    QSet<quint32> colours;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x)
            colours.insert(pixels[size_t(y) * width + x]);
    return colours.size();
}

} // namespace

TEST(Program, WithoutDisplayPrintsOneSentenceAndExitsWithOne)
{
    struct DisplayCase {
        const char* display; // null: unset
    };
    const DisplayCase cases[] = {{nullptr}, {""}, {":4093"}};
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        QProcess process;
        QProcessEnvironment environment = environmentWithout({"DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY"});
        if (cases[i].display)
            environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(cases[i].display));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(LUMEQ_EXECUTABLE), QStringList());
        ASSERT_TRUE(process.waitForFinished(patienceMilliseconds)) << "case " << i;

        EXPECT_EQ(QProcess::NormalExit, process.exitStatus()) << "case " << i;
        EXPECT_EQ(1, process.exitCode()) << "case " << i;
        const QByteArray error = process.readAllStandardError();
        EXPECT_TRUE(error.contains("X11 display")) << "case " << i << ": " << error.constData();
        EXPECT_EQ(1, error.count('\n')) << "case " << i << ": " << error.constData();
    }
}

TEST(Program, PaintsWithoutInputAndExitsWithZeroWhenClosed)
{
    XConnection x;
    ASSERT_TRUE(x.ok());

    QProcess process;
    process.setProcessEnvironment(environmentWithout({"QT_QPA_PLATFORM"}));
    process.start(QStringLiteral(LUMEQ_EXECUTABLE), QStringList());
    ASSERT_TRUE(process.waitForStarted(patienceMilliseconds));

    QElapsedTimer patience;
    patience.start();
    xcb_window_t window = XCB_WINDOW_NONE;
    while (window == XCB_WINDOW_NONE && patience.elapsed() < patienceMilliseconds
           && process.state() == QProcess::Running) {
        QThread::msleep(100);
        window = x.findMainWindow(process.processId());
    }
    ASSERT_NE(XCB_WINDOW_NONE, window);

    // Wait for the first painted frame: sky, floor and fluid in many colours.
    int width = 0;
    int height = 0;
    std::vector<quint32> first;
    while (patience.elapsed() < patienceMilliseconds) {
        first = x.grab(window, width, height);
        ASSERT_EQ(size_t(width) * height, first.size());
        if (distinctViewColours(first, width, height) > 50)
            break;
        QThread::msleep(100);
    }
    ASSERT_GT(distinctViewColours(first, width, height), 50);

    // With nobody touching it, the view keeps changing: the loop goes on
    // painting and the fluid falls.
    int changed = 0;
    while (changed < 100 && patience.elapsed() < patienceMilliseconds) {
        QThread::msleep(200);
        const std::vector<quint32> later = x.grab(window, width, height);
        ASSERT_EQ(first.size(), later.size());
        changed = changedViewPixels(first, later, width, height);
    }
    EXPECT_GE(changed, 100);

    x.requestClose(window);
    ASSERT_TRUE(process.waitForFinished(patienceMilliseconds));
    EXPECT_EQ(QProcess::NormalExit, process.exitStatus());
    EXPECT_EQ(0, process.exitCode());
    EXPECT_TRUE(process.readAllStandardError().indexOf("X11 display") < 0);
    // Without --stats standard output stays empty.
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
}

TEST(Program, StatsPrintsOneKeyValueLineASecond)
{
    XConnection x;
    ASSERT_TRUE(x.ok());
    QProcess process;
    process.setProcessEnvironment(environmentWithout({"QT_QPA_PLATFORM"}));
    process.start(QStringLiteral(LUMEQ_EXECUTABLE), QStringList { QStringLiteral("--stats") });
    ASSERT_TRUE(process.waitForStarted(patienceMilliseconds));

    QElapsedTimer patience;
    patience.start();
    QByteArray output;
    while (output.count('\n') < 3 && patience.elapsed() < patienceMilliseconds
           && process.state() == QProcess::Running) {
        process.waitForReadyRead(1000);
        output += process.readAllStandardOutput();
    }
    const QRegularExpression format(QStringLiteral(
        "^scene=\"Sphere\" look=particles fps=\\d+\\.\\d steps_per_frame=[0-9.]+ step_ms=\\d+\\.\\d\\d "
        "surface_ms=\\d+\\.\\d\\d draw_ms=-?\\d+\\.\\d particles=3000 realtime=\\d+\\.\\d\\d$"));
    const QList<QByteArray> lines = output.split('\n');
    ASSERT_GE(lines.size(), 4) << output.constData();
    for (int n = 0; n < 3; ++n)
        EXPECT_TRUE(format.match(QString::fromUtf8(lines[n])).hasMatch()) << lines[n].constData();

    xcb_window_t window = XCB_WINDOW_NONE;
    while (window == XCB_WINDOW_NONE && patience.elapsed() < patienceMilliseconds) {
        window = x.findMainWindow(process.processId());
        QThread::msleep(100);
    }
    ASSERT_NE(XCB_WINDOW_NONE, window);
    x.requestClose(window);
    ASSERT_TRUE(process.waitForFinished(patienceMilliseconds));
    EXPECT_EQ(0, process.exitCode());
}
