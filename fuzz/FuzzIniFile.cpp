// The profile-file reader: textos.ini and help.ini as anyone may have written them (UTF-8 or
// Windows-1252, any line ends, duplicate sections, keys without values).
#include "FuzzInput.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("textos.ini"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(orv::fuzz::bytes(data, size));
    }
    try {
        orv::platform::IniFile ini(path);
        for (const QString& section : ini.readSections()) {
            for (const QString& key : ini.readSection(section)) {
                (void)ini.readString(section, key);
                (void)ini.readInteger(section, key);
                (void)ini.readBool(section, key);
                (void)ini.readFloat(section, key);
            }
            (void)ini.readSectionValues(section);
        }
        // A value written back is read back as written, whatever the file held around it.
        ini.writeString(QStringLiteral("CORREO"), QStringLiteral("SERVIDOR"),
                        QStringLiteral("smtp.orvane.test"));
        if (orv::platform::IniFile(path).readString(QStringLiteral("CORREO"),
                                                    QStringLiteral("SERVIDOR")) !=
            QStringLiteral("smtp.orvane.test"))
            __builtin_trap();
    } catch (const orv::Exception&) {
    }
    return 0;
}
