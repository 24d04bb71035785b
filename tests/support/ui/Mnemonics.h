#pragma once

// The Alt letters of a window: each must lead to one control only, or Alt+letter merely moves
// the focus between the controls that share it instead of pressing the button.

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QStringList>
#include <QTabWidget>
#include <QWidget>

namespace orv::testsupport {

/// The letter after a single "&" of a caption ("&&" is a literal ampersand), upper-cased; null
/// when the caption has none.
inline QChar mnemonicOf(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        return text[i + 1].toUpper();
    }
    return {};
}

/// "E: &Enviar | Libro de &Excel (.xlsx)" for every letter that more than one enabled control of
/// the window (buttons, labels with a buddy, group boxes, tabs) answers.
inline QStringList duplicateMnemonics(const QWidget& window)
{
    QMap<QChar, QStringList> owners;
    auto add = [&](const QString& text) {
        const QChar c = mnemonicOf(text);
        if (!c.isNull())
            owners[c].append(text);
    };
    for (const QAbstractButton* b : window.findChildren<QAbstractButton*>())
        if (b->isEnabled() && b->window() == &window)
            add(b->text());
    for (const QLabel* l : window.findChildren<QLabel*>())
        if (l->buddy() && l->window() == &window)
            add(l->text());
    for (const QGroupBox* g : window.findChildren<QGroupBox*>())
        if (g->window() == &window)
            add(g->title());
    for (const QTabWidget* t : window.findChildren<QTabWidget*>())
        if (t->window() == &window)
            for (int i = 0; i < t->count(); ++i)
                add(t->tabText(i));
    QStringList out;
    for (auto it = owners.cbegin(); it != owners.cend(); ++it)
        if (it.value().size() > 1)
            out << QString(it.key()) + QStringLiteral(": ") +
                       it.value().join(QStringLiteral(" | "));
    return out;
}

} // namespace orv::testsupport
