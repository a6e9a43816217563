#ifndef LUMEQ_RECORDINGFIXTURE_H
#define LUMEQ_RECORDINGFIXTURE_H

#include "ExportTestSupport.h"
#include "tests/support/WindowFixture.h"

#include <QTemporaryDir>

#include <cstdlib>

// The user's documents folder inside a temporary home.
class RecordingTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        savedHome = qgetenv("HOME");
        savedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        // No user-dirs.dirs there: the documents folder is ~/Documents.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
        // The window builds its scenes from the rand() sequence as the
        // program starts it.
        std::srand(1);
        WindowFixture::SetUp();
    }

    void TearDown() override
    {
        WindowFixture::TearDown();
        qputenv("HOME", savedHome);
        if (savedConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", savedConfig);
    }

    QString documents() const { return home.filePath(QStringLiteral("Documents")); }

    QTemporaryDir home;
    QByteArray savedHome;
    QByteArray savedConfig;
};

#endif
