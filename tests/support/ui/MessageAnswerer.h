#pragma once

#include "platform/MessageService.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QDialog;

namespace orv::testsupport {

/// Answers the message boxes and modal dialogs of the code under test, and records them.
/// While it lives it is the message service's answerer (the previous one comes back when it
/// goes). A box is answered by the first rule that matches its text (exact text or regular
/// expression; rules with a use count are spent in order); a dialog by its objectName. A box or
/// dialog that no rule answers is recorded in unexpected() and gets the safe answer (Cancel,
/// No, or OK when that is the only button; a dialog is rejected); with a failure reporter set,
/// the reporter is called too (reportFailuresToGTest() in GTestAnswerer.h uses ADD_FAILURE).
///
///     orv::testsupport::MessageAnswerer answers;
///     answers.answer("¿Desea borrar el registro?", orv::platform::IDYES);
///     answers.answerDialog("FrmQbe", [](QDialog& d) { fill(d); d.accept(); return d.result(); });
///     form.deleteRecord();
///     EXPECT_TRUE(answers.unexpected().isEmpty()) <<
///     answers.unexpected().join('\n').toStdString();
class MessageAnswerer final
{
public:
    using DialogHandler = std::function<int(QDialog& dialog)>;

    /// One box or dialog that was shown, and what it got.
    struct Shown
    {
        orv::platform::MessageRequest::Kind kind;
        QString text;    // message text, or the dialog's window title
        QString caption; // box caption, or the dialog's objectName
        int flags = 0;
        int result = 0;
        bool scripted = false; // false: nobody answered it (also in unexpected())
        QString details;       // a message box's details text
    };

    MessageAnswerer();
    ~MessageAnswerer();
    MessageAnswerer(const MessageAnswerer&) = delete;
    MessageAnswerer& operator=(const MessageAnswerer&) = delete;

    /// Answers boxes whose text is exactly `text` with `result`; `times` < 0: for ever.
    MessageAnswerer& answer(const QString& text, int result, int times = -1);
    /// Answers boxes whose text matches the expression anywhere (anchor it to match whole).
    MessageAnswerer& answerMatching(const QRegularExpression& pattern, int result, int times = -1);
    /// Answers dialogs (execModal) with this objectName by calling the handler, which may work
    /// the dialog and returns its result.
    MessageAnswerer& answerDialog(const QString& objectName, DialogHandler handler, int times = -1);
    /// Answers every box that no other rule answers with `result` (no longer unexpected).
    MessageAnswerer& answerAnyBox(int result);

    /// Calls the reporter with a description of each unexpected box as it is shown.
    void setFailureReporter(std::function<void(const QString&)> reporter);

    const QList<Shown>& shown() const { return m_shown; }
    /// Texts of the boxes shown, in order.
    QStringList shownTexts() const;
    /// Descriptions of the boxes and dialogs that no rule answered.
    const QStringList& unexpected() const { return m_unexpected; }
    /// How many times a box with exactly this text was shown.
    int count(const QString& text) const;
    /// Rules with a use count that were not spent, described; useful to check that every
    /// expected box came.
    QStringList unusedRules() const;
    void clear(); // forgets what was shown (rules stay)

private:
    struct Rule
    {
        std::optional<QString> text;
        std::optional<QRegularExpression> pattern;
        QString objectName; // dialogs
        int result = 0;
        DialogHandler handler;
        int remaining = -1;
    };

    int respond(const orv::platform::MessageRequest& request);
    static int safeAnswer(const orv::platform::MessageRequest& request);

    QList<Rule> m_rules;
    std::optional<int> m_anyBox;
    QList<Shown> m_shown;
    QStringList m_unexpected;
    std::function<void(const QString&)> m_reporter;
    orv::platform::MessageService::Answerer m_previous;
};

} // namespace orv::testsupport
