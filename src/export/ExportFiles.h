#pragma once

#include <QString>

class QWidget;

namespace orv::exporting {

/// A file written under a temporary name in the folder of its final name and renamed over it
/// when complete, so that a failure or a stop never leaves a half-written file under the
/// user's name, and an existing file is replaced only by a complete new one. The temporary
/// file is removed when the object goes without commit().
///
///     TargetFile target(fileName);          // creates ".<name>.XXXXXX" beside it
///     writeEverything(target.tempPath());
///     target.commit();                      // the new file takes the name
///
/// Errors: EInOutError with the file name (the folder cannot be written, the rename fails).
class TargetFile final
{
public:
    explicit TargetFile(const QString& fileName);
    ~TargetFile();
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;

    const QString& fileName() const { return m_fileName; }
    const QString& tempPath() const { return m_tempPath; }
    /// Gives the temporary file the permissions of the file it replaces (or the default ones
    /// of a new file) and renames it over the final name.
    void commit();

private:
    QString m_fileName;
    QString m_tempPath;
    bool m_committed = false;
};

/// What a save dialog offers: a filter in the toolkit's notation ("Texto|*.txt|XML|*.xml"),
/// the extension added to a name typed without one, and the title.
struct SaveDialogOptions
{
    QString filter;
    QString defaultExt;
    QString title;
    QString objectName = QStringLiteral("SaveDialog");
};

/// Asks for a file name to write with a save dialog run through the message service (tests
/// answer it by its objectName). Returns the chosen name, with the default extension added
/// when the name has none; empty when the user cancels.
QString askSaveFileName(QWidget* parent, const SaveDialogOptions& options);

/// The toolkit's filter text turned into Qt's: "Texto|*.txt" -> "Texto (*.txt)", one per pair.
QString qtFilter(const QString& toolkitFilter);

} // namespace orv::exporting
