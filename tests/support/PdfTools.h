#pragma once

// The PDF readers the report tests check documents with: pdfinfo (poppler-utils) for the
// document's properties as a viewer shows them, and qpdf for the file's structure.

#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace orv::testsupport {

/// The properties pdfinfo reads from a PDF ("Title", "Subject", "Author", "Creator", "Pages",
/// ...), empty values included; an empty map when pdfinfo is not installed or cannot read the
/// file (then "error" holds its message).
inline QMap<QString, QString> pdfInfo(const QString& file)
{
    QMap<QString, QString> out;
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    if (tool.isEmpty())
        return out;
    QProcess p;
    p.start(tool, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), file});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        out.insert(QStringLiteral("error"), QString::fromUtf8(p.readAllStandardError()));
        return out;
    }
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n')) {
        const qsizetype colon = line.indexOf(u':');
        if (colon > 0)
            out.insert(line.left(colon), line.mid(colon + 1).trimmed());
    }
    return out;
}

/// Whether pdfinfo is installed.
inline bool havePdfInfo()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty();
}

/// qpdf's check of the file's structure (cross-reference sections, trailers, objects): empty
/// when it finds nothing wrong or is not installed, else what it reports.
inline QString qpdfProblems(const QString& file)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    if (tool.isEmpty())
        return {};
    QProcess p;
    p.start(tool, {QStringLiteral("--check"), file});
    if (!p.waitForFinished(60000))
        return QStringLiteral("qpdf no terminó");
    // 0: no problem; 3: warnings (such as a cross-reference table that had to be rebuilt).
    if (p.exitCode() == 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

} // namespace orv::testsupport
