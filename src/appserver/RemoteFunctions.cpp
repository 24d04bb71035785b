#include "appserver/RemoteFunctions.h"

#include "appserver/ChangeReasons.h"
#include "appserver/ChangeRevert.h"
#include "appserver/CompanyLevels.h"
#include "appserver/LevelImport.h"
#include "appserver/LevelsFunctions.h"
#include "appserver/NoteCheck.h"
#include "appserver/RecordHistory.h"
#include "appserver/Rights.h"
#include "appserver/Schema.h"
#include "platform/Exceptions.h"

#include <QDateTime>
#include <QMap>

namespace orv::appserver {

void RemoteFunctionRegistry::add(const QString& name, RemoteFunction function)
{
    // Names are stored trimmed and in upper case, and find folds its argument in the same way.
    // Adding a name that is already there replaces the earlier function.
    m_functions.insert(name.trimmed().toUpper(), std::move(function));
}

// The pointer leads into the hash, so it must not be kept across a later add.
const RemoteFunction* RemoteFunctionRegistry::find(const QString& name) const
{
    const auto it = m_functions.constFind(name.trimmed().toUpper());
    return it == m_functions.constEnd() ? nullptr : &it.value();
}

// Gives the folded upper-case names, in no particular order.
QStringList RemoteFunctionRegistry::names() const
{
    return m_functions.keys();
}

ReadRight RemoteFunctionRegistry::readRight(const QString& name)
{
    // The functions that answer nothing of the program's rows; any other one reads them.
    // (SiguienteNota answers a number: the notes form asks it without the query right; and
    // ExistenNotas reads the user's own notes, which every session of the program reads.)
    static const QStringList withoutData{
        QStringLiteral("FECHASERVIDOR"),     QStringLiteral("CUENTACORREO"),
        QStringLiteral("PROGRAMASUSUARIO"),  QStringLiteral("SIGUIENTENOTA"),
        QStringLiteral("MOTIVOOBLIGATORIO"), QStringLiteral("EXISTENNOTAS")};
    return withoutData.contains(name.trimmed().toUpper()) ? ReadRight::None : ReadRight::Query;
}

namespace {

QVariantList fechaServidor(RemoteCallContext&, const QVariantList&)
{
    return {QDateTime::currentDateTime()};
}

QVariantList existeRegistro(RemoteCallContext& context, const QVariantList& inputs)
{
    if (inputs.isEmpty())
        throw EDatabaseError(QStringLiteral("ExisteRegistro: falta el nombre de la tabla"));
    const TableDef* table = findTable(inputs[0].toString());
    if (!table || table->internal)
        throw EDatabaseError(
            QStringLiteral("ExisteRegistro: tabla desconocida %1").arg(inputs[0].toString()));
    QVariantList pairs = inputs.mid(1);
    if (pairs.size() == 1 && pairs[0].typeId() == QMetaType::QVariantList)
        pairs = pairs[0].toList();
    if (pairs.isEmpty() || pairs.size() % 2 != 0)
        throw EDatabaseError(
            QStringLiteral("ExisteRegistro: se esperaban parejas de campo y valor"));
    QStringList where;
    transport::ParamList params;
    for (int i = 0; i < pairs.size(); i += 2) {
        const ColumnDef* c = table->column(pairs[i].toString());
        if (!c)
            throw EDatabaseError(QStringLiteral("ExisteRegistro: campo desconocido %1.%2")
                                     .arg(table->name, pairs[i].toString()));
        const QVariant& v = pairs[i + 1];
        if (v.isNull() || !v.isValid()) {
            where << c->name + QStringLiteral(" IS NULL");
        } else {
            const QString p = QStringLiteral("P%1").arg(i / 2);
            where << QStringLiteral("%1 = :%2").arg(c->name, p);
            params.push_back({p, c->type, v});
        }
    }
    // Run as the client's own statement would: only the session's companies, no secret.
    ClientStatementScope scope(context.connection, context.companies, context.statementUser());
    const transport::DataPacket r =
        context.connection.queryAll(QStringLiteral("SELECT COUNT(*) AS EXISTE FROM %1 WHERE %2")
                                        .arg(table->name, where.join(QStringLiteral(" AND "))),
                                    params);
    return {r.rowCount() > 0 && r.value(0, 0).toLongLong() > 0};
}

// The session user's own mailbox, with its password: the one secret a client may have, and only
// its own, to send mail in the user's name. Client statements never read that column.
QVariantList cuentaCorreo(RemoteCallContext& context, const QVariantList&)
{
    const transport::DataPacket r = context.connection.queryAll(
        QStringLiteral("SELECT NOM_USUA, USU_MBOX, PAS_MBOX FROM GN_USUAR WHERE COD_USUA = :U"),
        {{QStringLiteral("U"), transport::FieldType::String, context.user}});
    if (r.rowCount() == 0)
        return {QString(), QString(), QString()};
    return {r.value(0, 0).toString(), r.value(0, 1).toString(), r.value(0, 2).toString()};
}

// The next number of a note of a form: the largest RMT_NOTA of the notes whose form name equals,
// or matches as a pattern, the one given (as stored, not upper-cased), plus one; 1 for the
// first. Numbers are shared by every user of the form, so the server counts every note, also
// those the user may not read: the answer is a number and nothing of them.
QVariantList siguienteNota(RemoteCallContext& context, const QVariantList& inputs)
{
    const QString form = inputs.value(0).toString();
    const transport::DataPacket r = context.connection.queryAll(
        QStringLiteral(" SELECT MAX(RMT_NOTA) AS RMT_NOTA FROM GN_NOTAS  WHERE (FOR_NOTA = "
                       ":P_FOR_NOTA or FOR_NOTA like :P_FOR_NOTA) "),
        {{QStringLiteral("P_FOR_NOTA"), transport::FieldType::String, form}});
    const QVariant highest = r.rowCount() > 0 ? r.value(0, 0) : QVariant();
    return {highest.isNull() ? qint64(1) : highest.toLongLong() + 1};
}

// The programs whose reports the session's user may print: each program of GN_PROGR, and each
// one the user has rights on, whose rights (the program's own row, else the general "*" row,
// read by the user's type as the login reads them) include printing. Answered as pairs of code
// and name, ordered by code.
QVariantList programasUsuario(RemoteCallContext& context, const QVariantList&)
{
    using transport::FieldType;
    const transport::ParamList user{{QStringLiteral("U"), FieldType::String, context.user}};
    const transport::DataPacket u = context.connection.queryAll(
        QStringLiteral("SELECT TIP_USUA FROM GN_USUAR WHERE COD_USUA = :U"), user);
    if (u.rowCount() == 0)
        return {};
    const QString typeText = u.value(0, 0).toString().trimmed().toUpper();
    // A user without a type letter is treated as type C, whose rights follow the flags as written.
    const QChar type = typeText.isEmpty() ? QChar(u'C') : typeText[0];

    QString general;
    QMap<QString, QPair<QString, QString>> own; // upper-case code -> (code, flags)
    const transport::DataPacket rights = context.connection.queryAll(
        QStringLiteral("SELECT cod_prog, flg_dere FROM orv_user_rights WHERE cod_usua = :U"), user);
    for (qsizetype i = 0; i < rights.rowCount(); ++i) {
        const QString code = rights.value(i, 0).toString().trimmed();
        const QString flags = rights.value(i, 1).toString().trimmed().toUpper();
        // A row with malformed flags is skipped as if it did not exist, so its program falls back
        // to the general row.
        if (!isValidFlags(flags))
            continue;
        if (code == u"*")
            general = flags;
        else
            own.insert(code.toUpper(), {code, flags});
    }

    QMap<QString, QPair<QString, QString>> programs; // upper-case code -> (code, name)
    const transport::DataPacket listed =
        context.connection.queryAll(QStringLiteral("SELECT COD_PROG, NOM_PROG FROM GN_PROGR"), {});
    for (qsizetype i = 0; i < listed.rowCount(); ++i) {
        const QString code = listed.value(i, 0).toString().trimmed();
        programs.insert(code.toUpper(), {code, listed.value(i, 1).toString().trimmed()});
    }
    // Programs that have a rights row but are not listed in GN_PROGR are added with an empty name.
    for (auto it = own.cbegin(); it != own.cend(); ++it)
        if (!programs.contains(it.key()))
            programs.insert(it.key(), {it.value().first, QString()});

    QVariantList out;
    for (auto it = programs.cbegin(); it != programs.cend(); ++it) {
        // The program's own row replaces the general one completely; the two are not merged.
        const QString flags = own.contains(it.key()) ? own.value(it.key()).second : general;
        // The empty test has to come first: effectiveRights gives a type C user full rights for a
        // text shorter than nine, so a user with no rights row at all would otherwise be offered
        // each program.
        if (flags.isEmpty() || !effectiveRights(type, flags).print)
            continue;
        out << it.value().first << it.value().second;
    }
    return out;
}

} // namespace

RemoteFunctionRegistry RemoteFunctionRegistry::standard()
{
    RemoteFunctionRegistry r;
    r.add(QStringLiteral("FechaServidor"), &fechaServidor);
    r.add(QStringLiteral("ExisteRegistro"), &existeRegistro);
    r.add(QStringLiteral("CuentaCorreo"), &cuentaCorreo);
    r.add(QStringLiteral("ProgramasUsuario"), &programasUsuario);
    r.add(QStringLiteral("SiguienteNota"), &siguienteNota);
    addReasonFunctions(r);
    addRevertFunctions(r);
    addCompanyLevelFunctions(r);
    r.add(QStringLiteral("ImportaNiveles"), &importaNiveles);
    addLevelsFunctions(r);
    addHistoryFunctions(r);
    r.add(QStringLiteral("ExistenNotas"), &existenNotas);
    return r;
}

} // namespace orv::appserver
