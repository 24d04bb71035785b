#include "appserver/RemoteFunctions.h"

#include "appserver/Schema.h"
#include "platform/Exceptions.h"

#include <QDateTime>

namespace orv::appserver {

void RemoteFunctionRegistry::add(const QString& name, RemoteFunction function)
{
    m_functions.insert(name.trimmed().toUpper(), std::move(function));
}

const RemoteFunction* RemoteFunctionRegistry::find(const QString& name) const
{
    const auto it = m_functions.constFind(name.trimmed().toUpper());
    return it == m_functions.constEnd() ? nullptr : &it.value();
}

QStringList RemoteFunctionRegistry::names() const
{
    return m_functions.keys();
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
    ClientStatementScope scope(context.connection, context.companies);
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

} // namespace

RemoteFunctionRegistry RemoteFunctionRegistry::standard()
{
    RemoteFunctionRegistry r;
    r.add(QStringLiteral("FechaServidor"), &fechaServidor);
    r.add(QStringLiteral("ExisteRegistro"), &existeRegistro);
    r.add(QStringLiteral("CuentaCorreo"), &cuentaCorreo);
    return r;
}

} // namespace orv::appserver
