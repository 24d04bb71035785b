#pragma once

#include "appserver/Server.h"
#include "data/PDCOMConnection.h"

#include <gtest/gtest.h>

namespace orv::testsupport {

/// Connects `cn` through the in-process bridge to the demo database `base` and logs the demo
/// administrator in (password "clave-demo"), as the levels screen does.
inline void conectarEmbebido(data::PDCOMConnection& cn, const QString& base)
{
    appserver::installEmbeddedBridge();
    cn.setObjectName("DCOMCnction");
    cn.setServerName(data::PDCOMConnection::kBridgeProgId);
    cn.setConnected(true);
    cn.Set_Appserver("EMBEDDED", base);
    QVariantList respuesta;
    QString error;
    ASSERT_NE(cn.ProgramLogin(
                  {QString(), "ADMIN", "clave-demo", "C", 1, "QBeNives", "127.0.0.1", "EMBEDDED"},
                  respuesta, error),
              1)
        << error.toStdString();
}

} // namespace orv::testsupport
