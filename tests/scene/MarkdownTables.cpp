/*
 * Reads a Markdown file line by line and keeps its table rows as cells keyed by column title.
 * read() carries the last heading and the current titles from line to line; an empty title list
 * means no table is open, so the next pipe line is taken as a header. Rows are appended, so a
 * second read() adds to the first.
 */
#include "tests/scene/MarkdownTables.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace {

// The cells of one table line, "| a | b |" giving "a" and "b".
QStringList cellsOf(const QString& line)
{
    QString inner = line.trimmed();
    if (inner.startsWith(QLatin1Char('|')))
        inner.remove(0, 1);
    if (inner.endsWith(QLatin1Char('|')))
        inner.chop(1);
    QStringList cells = inner.split(QLatin1Char('|'));
    for (QString& cell : cells)
        cell = cell.trimmed();
    return cells;
}

bool isRule(const QStringList& cells)
{
    // An empty cell is no rule, so a row of blanks stays a data row.
    for (const QString& cell : cells)
        if (cell.isEmpty() || !QString(cell).remove(QLatin1Char('-')).remove(QLatin1Char(':')).isEmpty())
            return false;
    return true;
}

} // namespace

bool MarkdownTables::read(const QString& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QString heading;
    QStringList titles;
    bool inCode = false;
    for (const QString& line : lines) {
        // A # or | inside a fence is code. The closing fence goes on to the non-table branch
        // below, which ends an open table.
        if (line.trimmed().startsWith(QLatin1String("```")))
            inCode = !inCode;
        if (inCode)
            continue;
        if (line.startsWith(QLatin1Char('#'))) {
            heading = QString(line).remove(QRegularExpression(QStringLiteral("^#+"))).trimmed();
            titles.clear();
            continue;
        }
        if (!line.trimmed().startsWith(QLatin1Char('|'))) {
            titles.clear();
            continue;
        }
        const QStringList cells = cellsOf(line);
        // The first line of a table names its columns, the second rules
        // them off.
        if (titles.isEmpty()) {
            titles = cells;
            continue;
        }
        if (isRule(cells))
            continue;
        Row row;
        row.heading = heading;
        // A short row lacks the keys of its missing columns; cells past the last title are
        // dropped.
        for (int c = 0; c < titles.size() && c < cells.size(); ++c)
            row.cells.insert(titles[c], cells[c]);
        tableRows.append(row);
    }
    return true;
}
