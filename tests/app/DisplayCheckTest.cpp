/*
 * Checks how the platform and the display name are worked out from the arguments and the
 * environment, and whether a display can be used. ScopedEnvironment changes a variable of the test
 * process and puts it back at the end of the scope, while Arguments builds an argv array. Each
 * must be alive during the call under test, so both are named locals declared before it. The tests
 * go from the separate answers to displayUsable, which depends on platform and display together.
 */
#include "app/DisplayCheck.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <cstring>
#include <vector>

namespace {

// Sets or removes an environment variable for one scope.
class ScopedEnvironment
{
public:
    // The old state is read in the initialisers, before the body overwrites it. A null value
    // removes the variable.
    ScopedEnvironment(const char* name, const char* value)
        : name(name), hadValue(qEnvironmentVariableIsSet(name)), oldValue(qgetenv(name))
    {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (hadValue)
            qputenv(name, oldValue);
        else
            qunsetenv(name);
    }

private:
    const char* name;
    // Needed beside oldValue, because qgetenv gives an empty array both for an unset variable and
    // for one set to nothing.
    bool hadValue;
    QByteArray oldValue;
};

// argv as QApplication would see it: program name first.
class Arguments
{
public:
    Arguments(std::initializer_list<const char*> list)
    {
        storage.push_back(QByteArray("lumeq"));
        for (const char* argument : list)
            storage.push_back(QByteArray(argument));
        // Pointers are taken only once storage has stopped growing, so they do not depend on how
        // the vector moves its elements.
        for (QByteArray& argument : storage)
            pointers.push_back(argument.data());
        // argv ends with a null pointer that argc leaves out: "-display", ":3" gives argc 3 and
        // four pointers.
        pointers.push_back(nullptr);
    }
    int argc() const { return int(storage.size()); }
    char** argv() { return pointers.data(); }

private:
    std::vector<QByteArray> storage;
    std::vector<char*> pointers;
};

struct PlatformCase {
    // The list only refers to its strings' array, which lives as long as the braced table it is
    // written in; a row copied out of that table must not outlive it.
    std::initializer_list<const char*> arguments;
    const char* environment; // QT_QPA_PLATFORM, null when unset
    bool usesX11;
};

} // namespace

TEST(DisplayCheck, QtPicksX11UnlessAnotherPlatformIsNamed)
{
    // The name ends at a colon, so xcb:nograb is still X11, but xcbfake is not: comparing a prefix
    // is not enough. Where option and variable disagree, the option wins.
    const PlatformCase cases[] = {
        {{}, nullptr, true},
        {{}, "", true},
        {{}, "xcb", true},
        {{}, "xcb:nograb", true},
        {{}, "offscreen", false},
        {{}, "wayland", false},
        {{}, "xcbfake", false},
        {{"-platform", "offscreen"}, nullptr, false},
        {{"--platform", "minimal"}, "xcb", false},
        {{"-platform", "xcb"}, "offscreen", true},
        // A trailing option without a value names nothing.
        {{"-platform"}, nullptr, true},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        // Restored at the end of each pass, so no row sees the platform of the row before.
        ScopedEnvironment platform("QT_QPA_PLATFORM", cases[i].environment);
        Arguments arguments(cases[i].arguments);
        EXPECT_EQ(cases[i].usesX11, DisplayCheck::usesX11(arguments.argc(), arguments.argv())) << "case " << i;
    }
}

TEST(DisplayCheck, DisplayNameComesFromOptionBeforeEnvironment)
{
    {
        ScopedEnvironment display("DISPLAY", ":7");
        Arguments none({});
        ASSERT_NE(nullptr, DisplayCheck::displayName(none.argc(), none.argv()));
        EXPECT_STREQ(":7", DisplayCheck::displayName(none.argc(), none.argv()));
        // DISPLAY is still :7 here, so getting :3 shows that the option goes first.
        Arguments option({"-display", ":3"});
        EXPECT_STREQ(":3", DisplayCheck::displayName(option.argc(), option.argv()));
        Arguments doubleDash({"--display", "host:1"});
        EXPECT_STREQ("host:1", DisplayCheck::displayName(doubleDash.argc(), doubleDash.argv()));
    }
    {
        ScopedEnvironment display("DISPLAY", "");
        Arguments none({});
        EXPECT_EQ(nullptr, DisplayCheck::displayName(none.argc(), none.argv()));
    }
    {
        ScopedEnvironment display("DISPLAY", nullptr);
        Arguments none({});
        EXPECT_EQ(nullptr, DisplayCheck::displayName(none.argc(), none.argv()));
    }
}

TEST(DisplayCheck, NoDisplayOrAbsentServerCannotConnect)
{
    // displayName returns null when it finds no name, so canConnect has to take null and answer
    // false.
    EXPECT_FALSE(DisplayCheck::canConnect(nullptr));
    // No X server listens on display 4093 of this machine.
    EXPECT_FALSE(DisplayCheck::canConnect(":4093"));
}

TEST(DisplayCheck, UsableWithoutDisplayOnlyOnAnotherPlatform)
{
    // Stays removed for both blocks below, so that the platform alone decides the answer.
    ScopedEnvironment display("DISPLAY", nullptr);
    {
        // Removed explicitly, since a platform set for the whole test run, such as offscreen,
        // would turn the answer around.
        ScopedEnvironment platform("QT_QPA_PLATFORM", nullptr);
        Arguments none({});
        EXPECT_FALSE(DisplayCheck::displayUsable(none.argc(), none.argv()));
    }
    {
        // A platform other than X11 needs no X server, so the missing DISPLAY does not count.
        ScopedEnvironment platform("QT_QPA_PLATFORM", "offscreen");
        Arguments none({});
        EXPECT_TRUE(DisplayCheck::displayUsable(none.argc(), none.argv()));
    }
}
