#include "platform/NameKey.h"

namespace orv::platform {

QString nameComparisonKey(const QString& name)
{
    // Decomposed first, so that an accented letter becomes its base letter and a combining
    // mark; the marks (and any a name already carried decomposed) are then left out.
    const QString decomposed = name.normalized(QString::NormalizationForm_D);
    QString key;
    key.reserve(decomposed.size());
    bool blank = false;
    for (const QChar c : decomposed) {
        const QChar::Category category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
            category == QChar::Mark_Enclosing)
            continue;
        if (c.isSpace()) {
            blank = !key.isEmpty();
            continue;
        }
        if (blank)
            key += QLatin1Char(' ');
        blank = false;
        key += c;
    }
    // Folded rather than lower-cased: folding is the form meant for comparing texts.
    return key.toCaseFolded();
}

} // namespace orv::platform
