#pragma once

#include <QString>

#include <memory>

namespace orv::data {
class PDCOMConnection;
}

namespace orv::testsupport {

class DemoDatabase;

/// For tests that drive a form or a dialog without the module: fills the session record as the
/// host's load texts would for a demo user (protocol EMBEDDED on the demo database, that user's
/// demo password, the permission text, program "QBeNives") and logs a new connection
/// ("DCOMCnction") in on it. Answers null with the server's text in `error` when the login is
/// refused.
///
///     auto conexion = loginDemoSession(*demo, error);
///     ASSERT_NE(conexion, nullptr) << error.toStdString();
std::unique_ptr<data::PDCOMConnection>
loginDemoSession(const DemoDatabase& demo, QString& error,
                 const QString& user = QStringLiteral("ADMIN"),
                 const QString& permissionText = QStringLiteral("1CSSSSSSSSS"));

} // namespace orv::testsupport
