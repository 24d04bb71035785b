#pragma once

#include <QString>
#include <QStringList>

namespace orv::platform {

/// A profile (INI) file with the semantics of the Windows profile functions, which the settings
/// files of the suite were written for:
/// - section and key names are compared without regard to case;
/// - values are trimmed on read, and one pair of matching quotes around a value is removed;
/// - lines starting with ';' or '#' are comments; text before the first section is kept;
/// - writing or deleting a key rewrites only that line: every other section, key, comment,
///   blank line and the order of all of them stay as they were, and so does the line ending
///   style of the file (CRLF or LF);
/// - files are read as UTF-8, or as Windows-1252 when they are not valid UTF-8 (older files
///   written on Windows); a UTF-8 or UTF-16 byte-order mark is honoured; files are written as
///   UTF-8, atomically (a failed write leaves the old file untouched).
/// Every call reads the file again and every write goes to disk at once, so two IniFile objects
/// on one file always agree. A missing file reads as empty; writing creates it and its folder.
///
///     orv::platform::IniFile ini(orv::platform::mapOrvanePath("c:\\Orvane\\Version\\textos.ini"));
///     const QString color = ini.readString("Colores", "ColorGrid", "clWindow");
///     ini.writeString("Colores", "ColorGrid", "clInfoBk");
///
/// Read errors (an unreadable file) read as missing values; write errors throw EInOutError.
/// Names that cannot be stored (a key with '=' or a line break, a section with ']', a value
/// with a line break, an empty name) throw EInvalidOperation and leave the file untouched.
class IniFile final
{
public:
    explicit IniFile(QString fileName);

    const QString& fileName() const noexcept { return m_fileName; }

    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue = {}) const;
    /// Decimal, or hexadecimal with a "0x" or "$" prefix; anything else gives the default.
    int readInteger(const QString& section, const QString& key, int defaultValue = 0) const;
    /// "1"/"0" (any integer: non-zero is true), "true"/"false", "yes"/"no", "si"/"sí"/"no",
    /// "S"/"N"; anything else gives the default.
    bool readBool(const QString& section, const QString& key, bool defaultValue = false) const;
    /// A number with '.' or ',' as the decimal separator; anything else gives the default.
    double readFloat(const QString& section, const QString& key, double defaultValue = 0) const;

    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value); // "1" / "0"
    void writeFloat(const QString& section, const QString& key, double value);

    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    /// Section names in file order, as spelled in the file.
    QStringList readSections() const;
    /// Key names of a section in file order, as spelled in the file.
    QStringList readSection(const QString& section) const;
    /// "key=value" entries of a section (values trimmed), in file order.
    QStringList readSectionValues(const QString& section) const;

    /// Removes the section (every occurrence) with all its lines.
    void eraseSection(const QString& section);
    /// Removes the key from the section (every occurrence).
    void deleteKey(const QString& section, const QString& key);

private:
    QString m_fileName;
};

} // namespace orv::platform
