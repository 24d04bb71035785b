/*
 * Stands in for the user whenever the code under test shows a box or dialog. The constructor
 * registers respond() with the message service, which records each request, tries the rules in the
 * order they were added, then the any-box answer, and finally falls back to safeAnswer(). Only
 * that last path adds to the unexpected list and calls the reporter. Since the destructor puts the
 * previous answerer back, nested objects must go in reverse order of creation.
 */
#include "MessageAnswerer.h"

#include <QDialog>

namespace orv::testsupport {

using orv::platform::MessageRequest;
using orv::platform::MessageService;
namespace p = orv::platform;

namespace {

QString kindName(MessageRequest::Kind kind)
{
    switch (kind) {
    case MessageRequest::Kind::MessageBox:
        return QStringLiteral("messageBox");
    case MessageRequest::Kind::MessageDlg:
        return QStringLiteral("messageDlg");
    case MessageRequest::Kind::ShowMessage:
        return QStringLiteral("showMessage");
    case MessageRequest::Kind::Dialog:
        return QStringLiteral("dialog");
    }
    // Reached only by a value outside the four enumerators.
    return {};
}

QString describe(const MessageRequest& r)
{
    // For a dialog, text holds the window title and caption the objectName.
    if (r.kind == MessageRequest::Kind::Dialog)
        return QStringLiteral("dialog \"%1\" (objectName \"%2\")").arg(r.text, r.caption);
    // All four values are filled in by one arg() call, so a message that itself contains %3 stays
    // as written. Flags are in hexadecimal: 36 shows as 0x24.
    return QStringLiteral("%1 \"%2\" (caption \"%3\", flags 0x%4)")
        .arg(kindName(r.kind), r.text, r.caption, QString::number(r.flags, 16));
}

} // namespace

MessageAnswerer::MessageAnswerer()
{
    // The lambda keeps this pointer, so the object must stay at its address until the destructor
    // removes it.
    m_previous =
        MessageService::setAnswerer([this](const MessageRequest& r) { return respond(r); });
}

MessageAnswerer::~MessageAnswerer()
{
    MessageService::setAnswerer(std::move(m_previous));
}

// Earlier rules win, and a spent one gives way to the next. With IDYES once followed by IDNO for
// the same text, the first box gets IDYES and later ones IDNO. A count of 0 never matches.
MessageAnswerer& MessageAnswerer::answer(const QString& text, int result, int times)
{
    Rule rule;
    rule.text = text;
    rule.result = result;
    rule.remaining = times;
    m_rules.append(std::move(rule));
    return *this;
}

MessageAnswerer& MessageAnswerer::answerMatching(const QRegularExpression& pattern, int result,
                                                 int times)
{
    Rule rule;
    rule.pattern = pattern;
    rule.result = result;
    rule.remaining = times;
    m_rules.append(std::move(rule));
    return *this;
}

MessageAnswerer& MessageAnswerer::answerDialog(const QString& objectName, DialogHandler handler,
                                               int times)
{
    Rule rule;
    rule.objectName = objectName;
    rule.handler = std::move(handler);
    rule.remaining = times;
    m_rules.append(std::move(rule));
    return *this;
}

MessageAnswerer& MessageAnswerer::answerAnyBox(int result)
{
    m_anyBox = result;
    return *this;
}

void MessageAnswerer::setFailureReporter(std::function<void(const QString&)> reporter)
{
    m_reporter = std::move(reporter);
}

QStringList MessageAnswerer::shownTexts() const
{
    QStringList texts;
    for (const Shown& s : m_shown)
        texts.append(s.text);
    return texts;
}

// Compares the text of every record, so a dialog whose window title equals the text counts too.
int MessageAnswerer::count(const QString& text) const
{
    return int(std::count_if(m_shown.cbegin(), m_shown.cend(),
                             [&](const Shown& s) { return s.text == text; }));
}

QStringList MessageAnswerer::unusedRules() const
{
    QStringList unused;
    for (const Rule& rule : m_rules) {
        // Skips spent rules (0) and endless ones (negative). A rule added for three uses and
        // matched once still has 2 left and is listed.
        if (rule.remaining <= 0)
            continue;
        if (rule.text)
            unused.append(QStringLiteral("text \"%1\"").arg(*rule.text));
        else if (rule.pattern)
            unused.append(QStringLiteral("pattern /%1/").arg(rule.pattern->pattern()));
        else
            unused.append(QStringLiteral("dialog \"%1\"").arg(rule.objectName));
    }
    return unused;
}

// Use counts are not reset, so a spent rule stays spent.
void MessageAnswerer::clear()
{
    m_shown.clear();
    m_unexpected.clear();
}

int MessageAnswerer::safeAnswer(const MessageRequest& r)
{
    switch (r.kind) {
    case MessageRequest::Kind::Dialog:
        return QDialog::Rejected;
    case MessageRequest::Kind::ShowMessage:
        return p::IDOK;
    case MessageRequest::Kind::MessageDlg:
        // Cancel is preferred to No: Yes, No and Cancel together give mrCancel, Yes and No give
        // mrNo. OK is answered only after both are ruled out, or when no flags were given.
        if (r.flags & p::mbCancel)
            return p::mrCancel;
        if (r.flags & p::mbNo)
            return p::mrNo;
        return (r.flags & p::mbOK) || r.flags == 0 ? p::mrOk : p::mrCancel;
    case MessageRequest::Kind::MessageBox:
        // The mask keeps only the button bits, so icon flags do not affect the choice. Yes/No and
        // Abort/Retry/Ignore have no Cancel button and need their own answers.
        switch (r.flags & p::MB_BUTTONMASK) {
        case p::MB_OK:
            return p::IDOK;
        case p::MB_YESNO:
            return p::IDNO;
        case p::MB_ABORTRETRYIGNORE:
            return p::IDABORT;
        default:
            return p::IDCANCEL;
        }
    }
    return 0;
}

int MessageAnswerer::respond(const MessageRequest& request)
{
    const bool isDialog = request.kind == MessageRequest::Kind::Dialog;
    // The record is added before a dialog handler runs, so that boxes the handler causes come
    // after it in shown().
    m_shown.append(
        {request.kind, request.text, request.caption, request.flags, 0, true, request.details});
    // An index stays right when a dialog handler shows more boxes and the list reallocates; a
    // reference would not.
    const qsizetype index = m_shown.size() - 1;

    for (Rule& rule : m_rules) {
        if (rule.remaining == 0)
            continue;
        bool matches = false;
        // Dialog rules carry neither text nor pattern, so they cannot answer a box, and text rules
        // have no handler, so they cannot answer a dialog.
        if (isDialog)
            matches = rule.handler && rule.objectName == request.caption;
        else if (rule.text)
            matches = *rule.text == request.text;
        else if (rule.pattern)
            matches = rule.pattern->match(request.text).hasMatch();
        if (!matches)
            continue;
        // Spent before the handler runs, so a dialog of the same name opened from inside it needs
        // another use. Negative counts are left alone and last for ever.
        if (rule.remaining > 0)
            --rule.remaining;
        int result = rule.result;
        if (isDialog) {
            const DialogHandler handler = rule.handler; // the rule list may grow meanwhile
            result = handler(*request.dialog);
        }
        // Nothing reads rule after the handler, which may have added rules and moved the list.
        m_shown[index].result = result;
        return result;
    }
    // Dialogs are left out, because closing one takes a handler that works on it.
    if (!isDialog && m_anyBox) {
        m_shown[index].result = *m_anyBox;
        return *m_anyBox;
    }
    const int result = safeAnswer(request);
    m_shown[index].result = result;
    // The record was added as scripted, and is corrected here once no rule has answered.
    m_shown[index].scripted = false;
    const QString what = describe(request);
    m_unexpected.append(what);
    if (m_reporter)
        m_reporter(what);
    return result;
}

} // namespace orv::testsupport
