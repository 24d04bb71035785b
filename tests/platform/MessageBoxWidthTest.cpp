// Message boxes and dialogs wide enough for their captions: the window manager cuts a caption
// wider than its window, and a short question under a long caption lost its caption's end.

#include "platform/MessageService.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace orv::platform;

int anchoDeTitulo(const QString& caption)
{
    QFont f = QApplication::font();
    f.setBold(true);
    return QFontMetrics(f).horizontalAdvance(caption);
}

// Shows the real box, notes its width once it is up and closes it.
int anchoDeLaCaja(const std::function<void()>& mostrar)
{
    int ancho = 0;
    QTimer::singleShot(0, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            ancho = w->width();
            if (auto* box = qobject_cast<QMessageBox*>(w))
                box->done(0);
            else if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
        }
    });
    mostrar();
    return ancho;
}

TEST(MessageBoxWidth, EveryBoxIsAsWideAsItsCaption)
{
    ASSERT_FALSE(MessageService::answerer()) << "the boxes must be real";
    const QString largo =
        QString::fromUtf8("GESTIÓN Y ADMÓN. DE REC. HUMANOS - Beneficio Educacional - Niveles");
    for (const QString& caption : {QStringLiteral("Niveles Educativos"),
                                   QStringLiteral("Orvane - Niveles Educativos"), largo}) {
        SCOPED_TRACE(caption.toStdString());
        const int caja = anchoDeLaCaja([&] {
            MessageService::messageBox(QStringLiteral("Eliminar Registro ?"), caption,
                                       MB_OKCANCEL | MB_ICONQUESTION);
        });
        EXPECT_GE(caja, anchoDeTitulo(caption) + 100);
    }
    // A message dialog takes its type's caption; it too shows whole.
    const int dlg = anchoDeLaCaja([] {
        MessageService::messageDlg(QStringLiteral("¿Sí?"), MsgDlgType::Confirmation, mbYesNo);
    });
    EXPECT_GE(dlg, anchoDeTitulo(QString::fromUtf8("Confirmación")) + 100);
}

TEST(MessageBoxWidth, ADialogNarrowerThanItsCaptionIsWidenedUnlessItsSizeIsFixed)
{
    const QString caption =
        QString::fromUtf8("Orvane - GESTIÓN Y ADMÓN. DE REC. HUMANOS - Beneficio Educacional");
    QDialog libre;
    libre.setWindowTitle(caption);
    libre.resize(200, 120);
    EXPECT_GE(anchoDeLaCaja([&] { MessageService::execModal(libre); }),
              anchoDeTitulo(caption) + 100);
    EXPECT_EQ(libre.height(), 120) << "only the width changes";

    QDialog fijo;
    fijo.setWindowTitle(caption);
    fijo.setFixedSize(200, 120);
    EXPECT_EQ(anchoDeLaCaja([&] { MessageService::execModal(fijo); }), 200);
}

} // namespace
