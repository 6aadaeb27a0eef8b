/*
 * Turns a file-type filter string into the list of name filters Qt's file dialog takes. A string
 * without a bar is only split and trimmed; one with bars is read as pairs, each label rebuilt
 * around its own patterns.
 */
#include "uiFileFilters.h"

#include <QRegularExpression>

namespace {

// "*.ktp;*.kt2" -> "*.ktp *.kt2"; "*.*" -> "*".
QString QtPatterns(const QString& patterns) {
    QStringList out;
    for (QString p : patterns.split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts)) {
        if (p == QLatin1String("*.*")) p = QStringLiteral("*");
        // Drops repeats, also those the line above makes: "*.*;*" gives a single "*".
        if (!out.contains(p)) out << p;
    }
    return out.join(QLatin1Char(' '));
}

// "Name (*.x)" with patterns "*.x;*.y" -> "Name (*.x *.y)": Qt filters by what
// stands in the closing brackets, so those must be the patterns.
QString QtFilter(QString label, const QString& patterns) {
    label = label.trimmed();
    static const QRegularExpression bracketed(QStringLiteral("\\s*\\([^()]*\\)$"));
    // Only the last bracket group goes: "Parts (old) (*.x)" keeps "Parts (old)".
    label.remove(bracketed);
    const QString qtPatterns = QtPatterns(patterns);
    // A label of brackets alone is named by its patterns: "(*.x)" becomes "*.x (*.x)".
    if (label.isEmpty()) label = qtPatterns;
    return qtPatterns.isEmpty() ? label : label + QStringLiteral(" (") + qtPatterns + QLatin1Char(')');
}

}  // namespace

QStringList uiFileDialogFilters(const std::string& filter) {
    const QString text = QString::fromStdString(filter);
    QStringList filters;
    if (!text.contains(QLatin1Char('|'))) {
        for (const QString& f : text.split(QStringLiteral(";;"), Qt::SkipEmptyParts))
            if (!f.trimmed().isEmpty()) filters << f.trimmed();
        return filters;
    }
    const QStringList parts = text.split(QLatin1Char('|'));
    // A last part without a partner is left out.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].trimmed().isEmpty() && parts[i + 1].trimmed().isEmpty()) break;  // the closing "||"
        filters << QtFilter(parts[i], parts[i + 1]);
    }
    return filters;
}
