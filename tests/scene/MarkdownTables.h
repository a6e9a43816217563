#ifndef LUMEQ_TESTS_MARKDOWNTABLES_H
#define LUMEQ_TESTS_MARKDOWNTABLES_H

#include <QMap>
#include <QString>
#include <QVector>

// The rows of every pipe table in a Markdown file, each with the heading
// it stands under and its cells by their column's title: what the docs
// promise, for tests that hold the program to it.
class MarkdownTables
{
public:
    struct Row
    {
        QString heading;               // the last heading above the table, without its #s
        QMap<QString, QString> cells;  // by column title, trimmed
    };

    // False, with `error` set, when the file cannot be read.
    bool read(const QString& path, QString& error);

    const QVector<Row>& rows() const { return tableRows; }

private:
    QVector<Row> tableRows;
};

#endif
