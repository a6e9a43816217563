/*
 * Turns one table cell into limits by cutting it at "; " and ", " and matching each clause against
 * whole-phrase patterns. parse() drives it: whole() expands and anchors a pattern, and set() reads
 * the matched number through valueOf(). The clauses fill one range between them, so a cell can
 * give a lower, an upper and a total limit. Words that match no pattern fail the cell.
 */
#include "tests/scene/DocumentedRange.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace {

// A number as the docs write it: "10,000,000", "−89" with a minus sign,
// "2²⁶" with a power in superscript digits.
const QString number = QStringLiteral(
    "([-\u2212]?[0-9][0-9,]*(?:\\.[0-9]+)?(?:e[-+]?[0-9]+)?)([\u2070\u00b9\u00b2\u00b3\u2074-\u2079]*)");

double valueOf(const QString& digits, const QString& power)
{
    QString plain = digits;
    plain.replace(QChar(0x2212), QLatin1Char('-')).remove(QLatin1Char(','));
    double value = plain.toDouble();
    if (!power.isEmpty()) {
        const QString superscripts = QStringLiteral("\u2070\u00b9\u00b2\u00b3\u2074\u2075\u2076\u2077\u2078\u2079");
        int exponent = 0;
        // A character's place in the string is its digit, so "²⁶" gives 2, then 10 * 2 + 6 = 26,
        // and a base of 2 becomes 67108864.
        for (const QChar c : power)
            exponent = 10 * exponent + superscripts.indexOf(c);
        value = std::pow(value, double(exponent));
    }
    return value;
}

// The whole clause matched by `pattern`, with `number` standing for
// each %1.
QRegularExpressionMatch whole(const QString& pattern, const QString& clause)
{
    // The anchors would bind to the outer alternatives only, so a pattern with a choice in it must
    // group it with (?:...). Each %1 brings two capture groups, digits then power: the second
    // number of "%1 to %1" starts at group 3.
    QString expanded = pattern;
    expanded.replace(QLatin1String("%1"), number);
    return QRegularExpression(QLatin1Char('^') + expanded + QLatin1Char('$')).match(clause);
}

void set(DocumentedRange::Limit& limit, const QRegularExpressionMatch& m, int first, bool included)
{
    limit.given = true;
    limit.value = valueOf(m.captured(first), m.captured(first + 1));
    limit.included = included;
}

} // namespace

bool DocumentedRange::parse(const QString& allowed, DocumentedRange& range, QString& why)
{
    // Keeps an earlier cell's limits out. After a failure the range may still hold the clauses
    // read before it.
    range = DocumentedRange();
    QStringList parts = allowed.split(QStringLiteral("; "));
    const QString numbers = parts.takeFirst();
    // A rule through other keys: a bound in words and symbols, not a
    // number of this key's own.
    static const QRegularExpression rule(
        QStringLiteral("^(at least|at most) .*(\u03c3|\\bk\\b|\\bh\\b|the liquid's box).*$"));
    for (const QString& part : parts) {
        if (!rule.match(part).hasMatch()) {
            why = QStringLiteral("cannot read \"%1\" as a rule through other keys").arg(part);
            return false;
        }
        range.derived << part;
    }
    // The space in the separator keeps "10,000,000" in one piece.
    for (QString clause : numbers.split(QStringLiteral(", "))) {
        clause = clause.trimmed();
        if (clause.startsWith(QLatin1String("each "))) {
            range.eachComponent = true;
            clause.remove(0, 5);
        }
        if (clause.endsWith(QLatin1String(" on each axis"))) {
            range.eachComponent = true;
            clause.chop(13);
        }
        // In the "at least" pattern only one of the two numbers takes part: "0 or more" leaves
        // group 1 empty and has its digits in group 3.
        QRegularExpressionMatch m;
        if ((m = whole(QStringLiteral("%1 to %1"), clause)).hasMatch()) {
            set(range.lower, m, 1, true);
            set(range.upper, m, 3, true);
        } else if ((m = whole(QStringLiteral("more than %1"), clause)).hasMatch()) {
            set(range.lower, m, 1, false);
        } else if ((m = whole(QStringLiteral("(?:at least %1|%1 or more)"), clause)).hasMatch()) {
            set(range.lower, m, m.captured(1).isEmpty() ? 3 : 1, true);
        } else if ((m = whole(QStringLiteral("(?:up to|at most) %1"), clause)).hasMatch()) {
            set(range.upper, m, 1, true);
        } else if ((m = whole(QStringLiteral("less than %1"), clause)).hasMatch()) {
            set(range.upper, m, 1, false);
        } else if (clause == QLatin1String("at most the longest stable step")) {
            // The value stays 0 here, so upperIsStableStep must be looked at before upper.value.
            range.upper.given = true;
            range.upper.included = true;
            range.upperIsStableStep = true;
        } else if ((m = whole(QStringLiteral("%1( nodes)? in all"), clause)).hasMatch()) {
            range.total = valueOf(m.captured(1), m.captured(2));
            range.totalOfNodes = !m.captured(3).isEmpty();
        } else if (clause == QLatin1String("finite")) {
            range.finite = true;
        } else if (clause == QLatin1String("degrees") || clause == QLatin1String("metres")) {
            // A unit, not a limit.
        } else {
            why = QStringLiteral("cannot read \"%1\" as a limit").arg(clause);
            return false;
        }
    }
    // A cell of units alone, such as "degrees", passes the loop and is refused here.
    if (!range.hasLimits()) {
        why = QStringLiteral("\"%1\" sets no limit").arg(allowed);
        return false;
    }
    return true;
}
