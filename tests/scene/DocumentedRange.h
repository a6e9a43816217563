#ifndef LUMEQ_TESTS_DOCUMENTEDRANGE_H
#define LUMEQ_TESTS_DOCUMENTEDRANGE_H

#include <QString>
#include <QStringList>

// One cell of the "Allowed" column of docs/scene-files.md read as limits:
// "0.1 to 45", "more than 0, up to 1", "0 or more", "each more than 0",
// "1 to 1024 on each axis, 2²⁶ in all", "more than 0, at most the longest
// stable step", "finite, degrees", "1e-30 to 1e30". Clauses after a
// semicolon are rules that other keys' values bind ("at least 8 σ / h"):
// kept as words, since no one number stands for them.
struct DocumentedRange
{
    struct Limit
    {
        bool given = false;
        double value = 0.0;
        bool included = false;
    };
    Limit lower;
    Limit upper;
    // The upper limit is the liquid's longest stable step, not a number.
    bool upperIsStableStep = false;
    // The limits hold for each number of a list ("each", "on each axis").
    bool eachComponent = false;
    // A limit on the product of a list's numbers ("2²⁶ in all"), or of
    // each number plus one ("2²⁶ nodes in all").
    double total = 0.0;
    bool totalOfNodes = false;
    // Any number that stays finite as a float.
    bool finite = false;
    // The rules through other keys, as the docs word them.
    QStringList derived;

    bool hasLimits() const { return lower.given || upper.given || total > 0.0 || finite; }

    // False, with `why` naming the part it could not read, for a cell in
    // any other words.
    static bool parse(const QString& allowed, DocumentedRange& range, QString& why);
};

#endif
