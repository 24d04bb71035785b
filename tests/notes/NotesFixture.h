#pragma once

// A logged-in connection to a demo database (SQLite or PostgreSQL) for the notes tests, with
// helpers that write notes straight into the database and read them back.

#include "data/PDCOMConnection.h"
#include "support/host/DemoDatabase.h"
#include "ui/GTestAnswerer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace orv::notes {
class TFrmNotas;
}

namespace orv::notes::testing {

using testsupport::DemoBackend;

class NotesTest : public ::testing::TestWithParam<DemoBackend>
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// A note written straight into GN_NOTAS (not through the server).
    void nota(const QString& forma, int numero, const QString& usuario, const QString& tipo,
              const QString& campo = {}, const QString& clave = {},
              const QString& tema = QStringLiteral("tema"));
    /// The first column of the first row, as text.
    QString scalar(const QString& sql) const { return demo->scalar(sql); }
    int count(const QString& sql) const { return scalar(sql).toInt(); }
    /// Lets `trabajar` work the notes form the next time it is shown (as the user would, while
    /// it is up); the form is then closed.
    void alMostrarNotas(std::function<void(TFrmNotas&)> trabajar);

    std::unique_ptr<testsupport::DemoDatabase> demo;
    std::unique_ptr<data::PDCOMConnection> conexion;
    testsupport::MessageAnswerer answers;
};

std::string backendName(const ::testing::TestParamInfo<DemoBackend>& info);

} // namespace orv::notes::testing
