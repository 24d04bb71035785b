// orvane-appserver: the application server's administration commands and its daemon.

#include "appserver/Commands.h"
#include "appserver/grpc/Daemon.h"
#include "platform/HostInfo.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// Each run handles one command: main() takes the first argument as the command and lets
// parseOptions() split the rest against the option names that command accepts. It then checks the
// values and hands them to a command function or to runDaemon(), whose result becomes the exit
// status. Mistakes in the command line end in usage() with status 2, and a missing password ends
// with status 1. The commands that need a password read it last, from standard input.
const char kUsage[] =
    "Uso:\n"
    "  orvane-appserver init BASE\n"
    "      crea o migra el esquema de BASE (archivo SQLite, sqlite:RUTA o postgresql://...)\n"
    "  orvane-appserver demo BASE [--rows N]\n"
    "      carga los datos de demostración; la clave de los usuarios se lee de la entrada\n"
    "  orvane-appserver user BASE CODIGO --type C|D|A --company N [--companies 1,2]\n"
    "                   [--rights SSSSSSSSS]\n"
    "      crea o modifica un usuario; la clave se lee de la entrada estándar\n"
    "  orvane-appserver serve --config ARCHIVO\n"
    "      sirve el servidor de aplicaciones con la configuración de ARCHIVO\n";

// An empty error prints the usage text alone. The fixed result lets callers report and leave in
// one statement, `return usage(...)`.
int usage(const QString& error = {})
{
    if (!error.isEmpty())
        std::fprintf(stderr, "orvane-appserver: %s\n", qPrintable(error));
    std::fputs(kUsage, stderr);
    return 2;
}

// One line of standard input, without echo when it is a terminal.
bool readPassword(QString* password)
{
    // Piped input gets no prompt and no terminal changes, so the same command works from a script.
    const bool tty = isatty(STDIN_FILENO);
    termios saved{};
    if (tty) {
        std::fputs("Clave: ", stderr);
        tcgetattr(STDIN_FILENO, &saved);
        // Only the echo bit changes in this copy; `saved` keeps the full settings to put back
        // afterwards.
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    // The result is kept rather than acted on here, so that the terminal is restored even when the
    // input ends without a line.
    const bool ok = bool(std::getline(std::cin, line));
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        // The Enter key was not echoed either, so the cursor is still on the prompt's line.
        std::fputs("\n", stderr);
    }
    // Input with CRLF line ends leaves a '\r' that would otherwise become part of the password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    *password = QString::fromStdString(line);
    // An empty line counts as no password, just like the end of input.
    return ok && !password->isEmpty();
}

// Splits "--name value" options from positional arguments; answers false on an unknown option or
// a missing value.
bool parseOptions(const QStringList& args, const QStringList& known, QStringList* positional,
                  QHash<QString, QString>* options, QString* error)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (!a.startsWith(QLatin1String("--"))) {
            positional->append(a);
            continue;
        }
        QString name = a.mid(2);
        QString value;
        // "--rows=5" splits at the first '=', giving "rows" and "5"; a later '=' stays in the
        // value. The value must be taken before `name` is shortened.
        const qsizetype eq = name.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
        } else if (i + 1 < args.size()) {
            // The next argument is consumed whatever it looks like, so "--rows -5" delivers "-5"
            // and main() refuses it by range.
            value = args[++i];
        } else {
            *error = QStringLiteral("falta el valor de --%1").arg(name);
            return false;
        }
        // This comes after the value is found, so an unknown option at the very end is reported as
        // lacking its value.
        if (!known.contains(name)) {
            *error = QStringLiteral("opción desconocida: --%1").arg(name);
            return false;
        }
        // A repeated option replaces the earlier value: the last one wins.
        options->insert(name, value);
    }
    return true;
}

// Surrounding blanks are accepted, but empty text, "12x" or a number beyond the range of int
// answers false and leaves 0 in `value`.
bool toInt(const QString& text, int* value)
{
    bool ok = false;
    *value = text.trimmed().toInt(&ok);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    orv::platform::HostInfo::keepLocalTimeZone();
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args[0] == u"--help" || args[0] == u"-h" || args[0] == u"help")
        return usage();
    // Taking the command out leaves only its own arguments, which the positional counts below rely
    // on.
    const QString command = args.takeFirst();

    QStringList positional;
    QHash<QString, QString> options;
    QString error;

    if (command == u"init") {
        // With no known names, any option given to init is an error.
        if (!parseOptions(args, {}, &positional, &options, &error))
            return usage(error);
        if (positional.size() != 1)
            return usage(QStringLiteral("init necesita una BASE"));
        return orv::appserver::commandInit(positional[0]);
    }
    if (command == u"demo") {
        if (!parseOptions(args, {QStringLiteral("rows")}, &positional, &options, &error))
            return usage(error);
        if (positional.size() != 1)
            return usage(QStringLiteral("demo necesita una BASE"));
        // Stays 0 when --rows is absent, so commandDemo() receives the same value as for "--rows
        // 0".
        int rows = 0;
        if (options.contains(QStringLiteral("rows")) &&
            (!toInt(options.value(QStringLiteral("rows")), &rows) || rows < 0))
            return usage(QStringLiteral("--rows debe ser un número entero positivo"));
        QString password;
        if (!readPassword(&password)) {
            std::fputs("orvane-appserver: falta la clave en la entrada estándar\n", stderr);
            return 1;
        }
        return orv::appserver::commandDemo(positional[0], rows, password);
    }
    if (command == u"user") {
        const QStringList known = {QStringLiteral("type"), QStringLiteral("company"),
                                   QStringLiteral("companies"), QStringLiteral("rights")};
        if (!parseOptions(args, known, &positional, &options, &error))
            return usage(error);
        if (positional.size() != 2)
            return usage(QStringLiteral("user necesita una BASE y un CODIGO"));
        // Lower case is accepted. A missing --type yields an empty string, which fails the check
        // below, so the option is compulsory.
        const QString type = options.value(QStringLiteral("type")).trimmed().toUpper();
        if (type != u"C" && type != u"D" && type != u"A")
            return usage(QStringLiteral("--type debe ser C, D o A"));
        int company = 0;
        if (!toInt(options.value(QStringLiteral("company")), &company) || company <= 0)
            return usage(QStringLiteral("--company debe ser el número de una empresa"));
        // Optional: when absent, an empty string is passed on. Blanks inside the list are refused,
        // so "1,2" passes and "1, 2" does not.
        const QString companies = options.value(QStringLiteral("companies")).trimmed();
        if (!companies.isEmpty() &&
            !QRegularExpression(QStringLiteral("^\\d+(,\\d+)*$")).match(companies).hasMatch())
            return usage(QStringLiteral("--companies debe ser una lista de números: 1,2"));
        // Also optional, but when given it must have exactly nine letters: "SSNNNNNNN" passes,
        // eight letters do not.
        const QString rights = options.value(QStringLiteral("rights")).trimmed().toUpper();
        if (!rights.isEmpty() &&
            !QRegularExpression(QStringLiteral("^[SN]{9}$")).match(rights).hasMatch())
            return usage(QStringLiteral("--rights debe tener nueve letras S o N"));
        // Asked for only after every option has passed, so nobody types a password for a command
        // line that is then refused.
        QString password;
        if (!readPassword(&password)) {
            std::fputs("orvane-appserver: falta la clave en la entrada estándar\n", stderr);
            return 1;
        }
        return orv::appserver::commandUser(positional[0], positional[1], type, company, companies,
                                           rights, password);
    }
    if (command == u"serve") {
        if (!parseOptions(args, {QStringLiteral("config")}, &positional, &options, &error))
            return usage(error);
        // A stray positional argument is refused too, so "serve ARCHIVO" without --config shows
        // the usage.
        if (!positional.isEmpty() || !options.contains(QStringLiteral("config")))
            return usage(QStringLiteral("serve necesita --config ARCHIVO"));
        return orv::appserver::runDaemon(options.value(QStringLiteral("config")));
    }
    return usage(QStringLiteral("orden desconocida: %1").arg(command));
}
