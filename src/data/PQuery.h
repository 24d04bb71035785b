/*
 * Adds a set of plain stored values to a client dataset: the getters return the member as it
 * stands and the setters overwrite it, with no validation, no signal and no effect on the
 * dataset's rows or state.
 */
#pragma once

#include "data/ClientDataSet.h"

namespace orv::data {

/// The suite's local query: a client dataset carrying the stored design-time properties of the
/// suite's server-side statement logging. No behaviour of its own; nothing here reads them.
class PQuery : public ClientDataSet
{
    Q_OBJECT
public:
    explicit PQuery(QObject* owner = nullptr) : ClientDataSet(owner) {}

    // These accessors are ordinary methods, not Q_PROPERTY entries, so Qt's property system does
    // not see them and code has to call them directly.
    QString pMainTable() const { return m_pMainTable; }
    void setPMainTable(const QString& v) { m_pMainTable = v; }
    // Zero is both the initial value and one a caller may set, so it cannot tell "not set" from
    // "set to 0".
    int company() const { return m_company; }
    void setCompany(int v) { m_company = v; }
    QString criteria() const { return m_criteria; }
    void setCriteria(const QString& v) { m_criteria = v; }
    QString program() const { return m_program; }
    void setProgram(const QString& v) { m_program = v; }
    QString pUser() const { return m_pUser; }
    void setPUser(const QString& v) { m_pUser = v; }
    QString clientAddress() const { return m_clientAddress; }
    void setClientAddress(const QString& v) { m_clientAddress = v; }
    QString clientMachine() const { return m_clientMachine; }
    void setClientMachine(const QString& v) { m_clientMachine = v; }
    bool logInsert() const { return m_logInsert; }
    void setLogInsert(bool v) { m_logInsert = v; }
    bool logUpdate() const { return m_logUpdate; }
    void setLogUpdate(bool v) { m_logUpdate = v; }
    bool logDelete() const { return m_logDelete; }
    void setLogDelete(bool v) { m_logDelete = v; }
    QString logDatabase() const { return m_logDatabase; }
    void setLogDatabase(const QString& v) { m_logDatabase = v; }
    QString logUser() const { return m_logUser; }
    void setLogUser(const QString& v) { m_logUser = v; }

private:
    QString m_pMainTable;
    // The number and the flags need initialisers, as they would otherwise start indeterminate; the
    // strings start out null by themselves.
    int m_company = 0;
    QString m_criteria, m_program, m_pUser, m_clientAddress, m_clientMachine;
    bool m_logInsert = false, m_logUpdate = false, m_logDelete = false;
    QString m_logDatabase, m_logUser;
};

} // namespace orv::data
